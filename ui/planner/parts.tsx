// Pieces the three planner pages share.
import { type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { Platform } from "../lib/platform";
import { useEscape } from "../lib/useEscape";

export function PageHeader(props: {
  kicker: string;
  icon: ReactNode;
  title: ReactNode;
  subtitle: ReactNode;
  children?: ReactNode;
}) {
  return (
    <header className="pl-header">
      <div className="pl-header-text">
        <div className="pl-kicker">
          {props.icon}
          <span>{props.kicker}</span>
        </div>
        <h1 className="pl-title">{props.title}</h1>
        <p className="pl-subtitle">{props.subtitle}</p>
      </div>
      {props.children ? <div className="pl-controls">{props.children}</div> : null}
    </header>
  );
}

export function Problem({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div className="pl-problem" role="alert">
      {text}
    </div>
  );
}

// A dialog over a dimmed backdrop; the backdrop, Escape, the ✕ and the
// caller's "Cancel" all close it without keeping anything.
export function Dialog(props: { label: string; onClose: () => void; children: ReactNode }) {
  const { onClose } = props;
  useEscape(onClose);
  return (
    <div className="pl-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="pl-dialog" role="dialog" aria-modal="true" aria-label={props.label}>
        {props.children}
      </div>
    </div>
  );
}

export function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className="pl-close" aria-label="Close" onClick={onClose}>
      ✕
    </button>
  );
}

export function Field(props: { label: string; children: ReactNode; grow?: boolean }) {
  return (
    <label className={props.grow ? "pl-field pl-grow" : "pl-field"}>
      <span>{props.label}</span>
      {props.children}
    </label>
  );
}

export function Card(props: { title: string; span: number; icon?: ReactNode; right?: ReactNode; children: ReactNode }) {
  return (
    <section className={`pl-card pl-span-${props.span}`} aria-label={props.title}>
      <div className="pl-card-head">
        {props.icon}
        <span>{props.title}</span>
        {props.right ? <span className="pl-card-right">{props.right}</span> : null}
      </div>
      <div className="pl-card-body">{props.children}</div>
    </section>
  );
}

// A browser that cannot open the address shows nothing here.
export function openLink(url: string) {
  Platform.openUrl(url).catch((e) => console.error("opening a link failed:", e));
}

// Enter that submits: not the one that confirms an input method's candidate.
export function isEnter(e: ReactKeyboardEvent): boolean {
  return e.key === "Enter" && !e.nativeEvent.isComposing;
}
