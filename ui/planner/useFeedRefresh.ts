// Refreshes every calendar feed once when the window opens and then every
// six hours while it stays open. Failures are recorded per feed by the core
// (its lastError), so nothing is shown here.
import { useEffect, useRef } from "react";
import { CoreApi } from "../lib/coreApi";
import { REFRESH_EVERY_MS } from "./feeds";

export function useFeedRefresh(onDone: () => void) {
  const latest = useRef(onDone);
  latest.current = onDone;
  useEffect(() => {
    let stopped = false;
    const run = () => {
      CoreApi.calendarRefresh()
        .catch((e) => console.error("refreshing calendar feeds failed:", e))
        .finally(() => {
          if (!stopped) latest.current();
        });
    };
    run();
    const timer = setInterval(run, REFRESH_EVERY_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);
}
