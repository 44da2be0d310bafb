// A modal dialog over a dimmed backdrop.
//
// Roles: the panel is role="dialog" with aria-modal="true", named by its
// visible title (aria-labelledby) or by `label` when it shows none.
// Keys: Escape closes the topmost dialog (useEscape); Tab and Shift+Tab cycle
// inside the panel and never leave it while it is open.
// Focus: moves in on open (an element with autoFocus or data-autofocus, else
// the first field or button, else the panel) and returns to the element that
// had it when the dialog closes.
// A click on the backdrop closes it too, unless `dismissable` is false; a
// press that starts inside the panel (selecting text) and ends outside does not.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useEscape } from "../lib/useEscape";
import { restoreFocus, tabbables } from "./focus";
import "./Dialog.css";

export interface DialogProps {
  // The visible heading; also the dialog's accessible name unless `label` is given.
  title?: ReactNode;
  // Accessible name when there is no title, or a more specific one.
  label?: string;
  onClose: () => void;
  // Shown before the title in the head (a badge, a kicker).
  badge?: ReactNode;
  // A ✕ button in the head.
  closeButton?: boolean;
  // The row of buttons at the bottom.
  footer?: ReactNode;
  // Extra class on the panel, for a dialog's own layout.
  className?: string;
  dismissable?: boolean;
  testId?: string;
  children?: ReactNode;
}

// Open dialogs, innermost last: Escape and the focus trap belong to the top one.
const stack: symbol[] = [];

export function Dialog(props: DialogProps) {
  const { onClose, dismissable = true } = props;
  const panel = useRef<HTMLDivElement>(null);
  const pressedInside = useRef(false);
  const titleId = useId();
  const [opener] = useState(() => (typeof document !== "undefined" ? document.activeElement : null));
  const [me] = useState(() => Symbol("dialog"));

  useLayoutEffect(() => {
    stack.push(me);
    return () => {
      stack.splice(stack.indexOf(me), 1);
    };
  }, [me]);

  useEffect(() => {
    const root = panel.current;
    if (!root) return;
    if (!root.contains(document.activeElement)) {
      const wanted = root.querySelector<HTMLElement>("[data-autofocus]") ?? tabbables(root)[0] ?? root;
      wanted.focus({ preventScroll: true });
    }
    return () => restoreFocus(opener);
  }, [opener]);

  useEscape(() => {
    if (stack[stack.length - 1] === me) onClose();
  });

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Tab" || !panel.current) return;
    const items = tabbables(panel.current);
    if (items.length === 0) {
      e.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const at = document.activeElement;
    if (e.shiftKey && (at === first || !panel.current.contains(at))) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (at === last || !panel.current.contains(at))) {
      e.preventDefault();
      first.focus();
    }
  };

  const hasHead = props.title != null || props.badge != null || props.closeButton;
  return (
    <div
      className="dialog-backdrop"
      data-testid={props.testId}
      onMouseDown={(e) => (pressedInside.current = e.target !== e.currentTarget)}
      onClick={(e) => {
        const inside = pressedInside.current;
        pressedInside.current = false;
        if (dismissable && !inside && e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className={"dialog" + (props.className ? " " + props.className : "")}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        aria-labelledby={props.label || props.title == null ? undefined : titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {hasHead && (
          <div className="dialog__head">
            {props.badge}
            {props.title != null && (
              <h2 className="dialog__title" id={titleId}>
                {props.title}
              </h2>
            )}
            {props.closeButton && (
              <button type="button" className="dialog__close" aria-label="Close" onClick={onClose}>
                ✕
              </button>
            )}
          </div>
        )}
        <div className="dialog__body">{props.children}</div>
        {props.footer != null && <div className="dialog__footer">{props.footer}</div>}
      </div>
    </div>
  );
}
