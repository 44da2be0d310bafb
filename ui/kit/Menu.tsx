// A pop-up menu: a context menu at the pointer, or a drop-down under a
// MenuButton.
//
// Roles: role="menu" with role="menuitem" children (separators are
// role="separator"); MenuButton carries aria-haspopup="menu" and
// aria-expanded.
// Keys: focus moves to the first item on open; Up/Down move (wrapping),
// Home/End jump, Enter or Space choose, Escape or Tab close; a press outside
// closes. Focus returns to where it was when the menu closes.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { restoreFocus } from "./focus";
import "./Menu.css";

export interface MenuItem {
  label: string;
  icon?: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
  // Turns red when pointed at or focused: an action that loses something.
  danger?: boolean;
}

export type MenuEntry = MenuItem | "separator";

export interface MenuProps {
  items: MenuEntry[];
  // Where the menu's top-left corner goes, in viewport pixels; kept on screen.
  at: { x: number; y: number };
  onClose: () => void;
  label?: string;
  // The button that opened it: a press there is the button's own (it closes
  // the menu), not a press outside that closes it for the button to reopen.
  anchor?: RefObject<HTMLElement | null>;
}

export function Menu({ items, at, onClose, label, anchor }: MenuProps) {
  const root = useRef<HTMLDivElement>(null);
  const [opener] = useState(() => (typeof document !== "undefined" ? document.activeElement : null));
  const [pos, setPos] = useState(at);

  const enabled = () => Array.from(root.current?.querySelectorAll<HTMLElement>("[role=menuitem]:not([disabled])") ?? []);

  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const x = Math.max(4, Math.min(at.x, window.innerWidth - r.width - 4));
    const y = Math.max(4, Math.min(at.y, window.innerHeight - r.height - 4));
    setPos({ x, y });
  }, [at.x, at.y]);

  useEffect(() => {
    enabled()[0]?.focus({ preventScroll: true });
    const outside = (e: MouseEvent) => {
      if (anchor?.current?.contains(e.target as Node)) return;
      if (root.current && !root.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener("mousedown", outside, true);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      restoreFocus(opener);
    };
  }, []);

  const move = (e: KeyboardEvent) => {
    const list = enabled();
    if (list.length === 0) return;
    const i = list.indexOf(document.activeElement as HTMLElement);
    let next = -1;
    if (e.key === "ArrowDown") next = (i + 1) % list.length;
    else if (e.key === "ArrowUp") next = (i - 1 + list.length) % list.length;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = list.length - 1;
    else if (e.key === "Escape" || e.key === "Tab") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    } else return;
    e.preventDefault();
    list[next].focus();
  };

  return (
    <div
      ref={root}
      className="menu"
      role="menu"
      aria-label={label}
      style={{ left: pos.x, top: pos.y }}
      onKeyDown={move}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item, i) =>
        item === "separator" ? (
          <div key={"sep" + i} role="separator" className="menu__sep" />
        ) : (
          <button
            key={item.label}
            type="button"
            role="menuitem"
            tabIndex={-1}
            className={"menu__item" + (item.danger ? " menu__item--danger" : "")}
            disabled={item.disabled}
            onClick={() => {
              onClose();
              item.onSelect();
            }}
          >
            {item.icon}
            <span>{item.label}</span>
          </button>
        ),
      )}
    </div>
  );
}

// A button that opens a drop-down Menu under itself. Down arrow opens it too.
export function MenuButton(props: {
  items: MenuEntry[];
  label?: string;
  className?: string;
  children: ReactNode;
  "aria-label"?: string;
}) {
  const button = useRef<HTMLButtonElement>(null);
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const open = () => {
    const r = button.current!.getBoundingClientRect();
    setAt({ x: r.left, y: r.bottom + 4 });
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        className={props.className ?? "btn"}
        aria-haspopup="menu"
        aria-expanded={at !== null}
        aria-label={props["aria-label"]}
        onClick={() => (at ? setAt(null) : open())}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" && !at) {
            e.preventDefault();
            open();
          }
        }}
      >
        {props.children}
      </button>
      {at && <Menu items={props.items} at={at} label={props.label} anchor={button} onClose={() => setAt(null)} />}
    </>
  );
}
