// Which engines can write a study set: Claude Code when the login shell finds
// it (asked once per page), the free AI models when a key is stored.
import { useEffect, useRef, useState } from "react";
import { CoreApi } from "../lib/coreApi";
import { useProviderKeys } from "../assistant/ProviderKeys";
import type { ProviderId } from "../assistant/providerGuides";

export type StudyEngine = "claude" | "free";

let probe: Promise<boolean> | null = null;

// Cached for the page's life: starting a login shell is cheap, not free.
export function claudeFound(): Promise<boolean> {
  probe ??= CoreApi.studyClaudeFound().then(
    (found) => found === true,
    () => false,
  );
  return probe;
}

// Unit tests start each case with a fresh answer.
export function forgetClaudeProbe(): void {
  probe = null;
}

export interface StudyEngines {
  // Null while still being looked up.
  claude: boolean | null;
  keysLoading: boolean;
  order: ProviderId[];
}

// Claude Code when it is there, else the free models when a key is stored,
// else Claude Code, whose help tells how to get it.
export function defaultEngine(e: StudyEngines): StudyEngine {
  if (e.claude) return "claude";
  return e.order.length > 0 ? "free" : "claude";
}

// `ask`: whether the login shell may be asked now; the page asks only once it
// is shown, so no shell starts with the window. `shown`: the tab is on screen;
// each time it comes back the stored keys are read again, since a key may
// have been saved or cleared while it was hidden.
export function useStudyEngines(ask: boolean, shown = true): StudyEngines {
  const [claude, setClaude] = useState<boolean | null>(null);
  const keys = useProviderKeys();
  const { reload } = keys;
  const wasShown = useRef(shown);
  useEffect(() => {
    if (shown && !wasShown.current) void reload();
    wasShown.current = shown;
  }, [shown, reload]);
  useEffect(() => {
    if (!ask) return;
    let live = true;
    void claudeFound().then((found) => {
      if (live) setClaude(found);
    });
    return () => {
      live = false;
    };
  }, [ask]);
  return { claude, keysLoading: keys.loading, order: keys.order };
}
