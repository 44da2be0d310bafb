// The heading block and the problem line the three planner pages share.
import type { ReactNode } from "react";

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
