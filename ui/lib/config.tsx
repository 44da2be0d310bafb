// The one shared copy of the configuration.
import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { CoreApi } from "./coreApi";
import type { Config } from "./types";

export interface ConfigContextValue {
  config: Config | null;
  refresh: () => Promise<void>;
  patch: (patch: Partial<Config>) => Promise<void>;
}

const noop = async () => {};

export const ConfigContext = createContext<ConfigContextValue>({ config: null, refresh: noop, patch: noop });

// The first answer, asked for before React starts (main.tsx), so the round
// trip runs while React builds its first frame; the first provider takes it.
let early: Promise<Config> | null = null;
let earlyAnswer: Config | null = null;

// Settles (never fails) when the answer is in; a failure is reported by the
// provider that takes it.
export function askConfigEarly(): Promise<void> {
  performance.mark?.("tallyleaf:config-asked");
  early = CoreApi.getConfig();
  return early.then(
    (config) => {
      earlyAnswer = config;
      performance.mark?.("tallyleaf:config");
    },
    () => {},
  );
}

export function ConfigProvider({ children }: { children: ReactNode }) {
  // Already in hand when the start waited for it, so the first render is the shell.
  const [config, setConfig] = useState<Config | null>(() => earlyAnswer);

  const refresh = useCallback(async () => {
    setConfig(await CoreApi.getConfig());
  }, []);

  const patch = useCallback(async (p: Partial<Config>) => {
    setConfig(await CoreApi.patchConfig(p));
  }, []);

  // Once per provider, also when a development re-run repeats effects. Asked
  // before the splash is painted, so the shell can be the first frame.
  const loaded = useRef(false);
  useLayoutEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    const first = early;
    early = null;
    earlyAnswer = null;
    (first ? first.then(setConfig) : refresh()).catch((e) => console.error("get_config failed:", e));
  }, [refresh]);

  const value = useMemo(() => ({ config, refresh, patch }), [config, refresh, patch]);
  return <ConfigContext.Provider value={value}>{children}</ConfigContext.Provider>;
}

export function useConfig() {
  return useContext(ConfigContext);
}
