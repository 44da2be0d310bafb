// Applies the chosen skin's colours to the whole window and offers the
// current skin to every view.
import { createContext, useContext, useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import { useConfig } from "../lib/config";
import { useContrast } from "../lib/contrast";
import { applySkin, skinById, themeOf, type Theme } from "./skins";

const SkinContext = createContext<Theme>(themeOf(skinById("press")));

export function SkinProvider({ children }: { children: ReactNode }) {
  const { config } = useConfig();
  const id = skinById(config?.arcadeSkin).id;
  // The contrast mode applies over any skin: the skin's own colours would
  // otherwise win over the stylesheet's contrast rules.
  const { active: contrast } = useContrast();
  const theme = useMemo(() => themeOf(skinById(id), contrast), [id, contrast]);
  const applied = useRef<Theme | null>(null);

  // Before paint, so a dark skin never flashes the light defaults.
  useLayoutEffect(() => {
    applySkin(document.documentElement, applied.current, theme);
    applied.current = theme;
  }, [theme]);

  return <SkinContext.Provider value={theme}>{children}</SkinContext.Provider>;
}

export function useSkin(): Theme {
  return useContext(SkinContext);
}
