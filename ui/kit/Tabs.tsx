// A row of tabs that picks one of several panels.
//
// Roles: role="tablist" (named by `label`) holding role="tab" buttons with
// aria-selected; a tab points at its panel with aria-controls when
// `panelId` gives one. Only the selected tab is in the Tab order.
// Keys: Left/Right move to the previous/next tab and select it (wrapping),
// Home/End the first/last; with `onClose`, Delete closes the focused tab.
// Close buttons (named by `closeLabel`) sit beside their tab, outside the
// tablist, so the list holds nothing but tabs; `after` adds controls at the
// end of the row (e.g. "New").
import { useRef, type KeyboardEvent, type ReactNode } from "react";
import "./Tabs.css";

export interface TabItem {
  id: string;
  label: ReactNode;
  icon?: ReactNode;
}

export interface TabsProps {
  label: string;
  items: TabItem[];
  selected: string;
  onSelect: (id: string) => void;
  panelId?: (id: string) => string;
  onClose?: (id: string) => void;
  closeLabel?: (item: TabItem, index: number) => string;
  closeIcon?: ReactNode;
  after?: ReactNode;
  className?: string;
}

export function Tabs(props: TabsProps) {
  const { items, selected, onSelect, onClose } = props;
  const list = useRef<HTMLDivElement>(null);
  const closable = onClose !== undefined && props.closeLabel !== undefined;

  const focusTab = (i: number) => {
    const id = items[i].id;
    onSelect(id);
    list.current?.querySelectorAll<HTMLElement>("[role=tab]")[i]?.focus();
  };

  const onKeyDown = (e: KeyboardEvent, i: number) => {
    const n = items.length;
    if (e.key === "ArrowRight") focusTab((i + 1) % n);
    else if (e.key === "ArrowLeft") focusTab((i - 1 + n) % n);
    else if (e.key === "Home") focusTab(0);
    else if (e.key === "End") focusTab(n - 1);
    else if (e.key === "Delete" && closable) onClose!(items[i].id);
    else return;
    e.preventDefault();
  };

  return (
    <div className={"tabs" + (closable ? " tabs--closable" : "") + (props.className ? " " + props.className : "")}>
      <div ref={list} className="tabs__list" role="tablist" aria-label={props.label}>
        {items.map((item, i) => {
          const on = item.id === selected;
          return (
            <button
              key={item.id}
              type="button"
              role="tab"
              id={props.panelId ? props.panelId(item.id) + "-tab" : undefined}
              aria-selected={on}
              aria-controls={props.panelId?.(item.id)}
              tabIndex={on ? 0 : -1}
              className={"tabs__tab" + (on ? " is-active" : "")}
              style={{ order: 2 * i }}
              onClick={() => onSelect(item.id)}
              onKeyDown={(e) => onKeyDown(e, i)}
            >
              {item.icon}
              {item.label}
            </button>
          );
        })}
      </div>
      {closable &&
        items.map((item, i) => (
          <button
            key={item.id}
            type="button"
            className={"tabs__close" + (item.id === selected ? " is-active" : "")}
            style={{ order: 2 * i + 1 }}
            aria-label={props.closeLabel!(item, i)}
            onClick={() => onClose!(item.id)}
          >
            {props.closeIcon ?? "✕"}
          </button>
        ))}
      {props.after ? (
        <span className="tabs__after" style={{ order: 2 * items.length }}>
          {props.after}
        </span>
      ) : null}
    </div>
  );
}
