import type { KeyboardEvent as ReactKeyboardEvent } from "react";

// Enter that submits: not the one that confirms an input method's candidate.
export function isEnter(e: ReactKeyboardEvent): boolean {
  return e.key === "Enter" && !e.nativeEvent.isComposing;
}
