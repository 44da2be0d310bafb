import { useEffect, useRef } from "react";
import { listen } from "./bridge";

// Subscribes while the component is mounted; waits for the subscription to
// complete before unsubscribing, so no listener is left behind.
export function useCoreEvent<T = unknown>(name: string, handler: (payload: T) => void) {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    const pending = listen<T>(name, (p) => ref.current(p));
    return () => {
      pending.then((unlisten) => unlisten());
    };
  }, [name]);
}
