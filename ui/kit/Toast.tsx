// A dark strip at the bottom centre that shows one short message.
//
// Roles: the strip sits in a polite live region (role="status") that stays
// on the page, so each new message is read out once. A click anywhere on
// the strip dismisses it; the optional action is a real button (e.g. "Open")
// that Tab reaches. useToast hides the message a set time after it was last
// set.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import "./Toast.css";

export interface ToastAction {
  label: string;
  icon?: ReactNode;
  onClick: () => void;
}

export interface ToastProps {
  message: string | null;
  onDismiss?: () => void;
  action?: ToastAction | null;
}

export function Toast({ message, onDismiss, action }: ToastProps) {
  return (
    <div className="toast-region" role="status" aria-live="polite">
      {message != null && (
        <div className="toast" onClick={onDismiss}>
          <span className="toast__text">{message}</span>
          {action && (
            <button type="button" className="toast__action" onClick={action.onClick}>
              {action.icon}
              {action.label}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

// One message at a time; `show` replaces it and restarts the timer.
export function useToast(durationMs: number) {
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setMessage(null);
  }, []);
  const show = useCallback(
    (text: string) => {
      clearTimeout(timer.current);
      setMessage(text);
      timer.current = setTimeout(() => setMessage(null), durationMs);
    },
    [durationMs],
  );
  useEffect(() => () => clearTimeout(timer.current), []);
  return { message, show, clear };
}
