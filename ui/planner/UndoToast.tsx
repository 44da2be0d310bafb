// "Deleted … · Undo": deleting stays one click with no question asked, and
// the toast offers the way back for a few seconds.
import { useCallback, useEffect, useRef, useState } from "react";
import { Toast } from "../kit";

const UNDO_MS = 6000;

export function useUndoToast() {
  const [message, setMessage] = useState<string | null>(null);
  const undo = useRef<(() => void) | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    undo.current = null;
    setMessage(null);
  }, []);
  const offer = useCallback(
    (text: string, restore: () => void) => {
      clearTimeout(timer.current);
      undo.current = restore;
      setMessage(text);
      timer.current = setTimeout(clear, UNDO_MS);
    },
    [clear],
  );
  // For failures: a message with nothing to undo.
  const tell = useCallback(
    (text: string) => {
      clearTimeout(timer.current);
      undo.current = null;
      setMessage(text);
      timer.current = setTimeout(clear, UNDO_MS);
    },
    [clear],
  );
  useEffect(() => () => clearTimeout(timer.current), []);
  const element = (
    <Toast
      message={message}
      onDismiss={clear}
      action={
        message !== null && undo.current
          ? {
              label: "Undo",
              onClick: () => {
                const restore = undo.current;
                clear();
                restore?.();
              },
            }
          : null
      }
    />
  );
  return { offer, tell, element };
}
