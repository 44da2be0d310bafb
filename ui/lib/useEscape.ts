import { useEffect } from "react";

// Calls onEscape when Escape is pressed anywhere in the window, while the
// calling component (a dialog) is shown.
export function useEscape(onEscape: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onEscape();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onEscape]);
}
