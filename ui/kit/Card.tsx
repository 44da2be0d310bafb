// A framed box with a heading row.
//
// Roles: a <section> named by its heading (an <h2> unless `level` says
// otherwise), so it is a region a screen reader can jump to. `actions` sit at
// the right of the heading row and stay ordinary buttons.
import { useId, type ReactNode } from "react";
import "./Card.css";

export interface CardProps {
  title: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  level?: 2 | 3;
  className?: string;
  children?: ReactNode;
}

export function Card(props: CardProps) {
  const id = useId();
  const Heading = props.level === 3 ? "h3" : "h2";
  return (
    <section className={"card" + (props.className ? " " + props.className : "")} aria-labelledby={id}>
      <div className="card__head">
        {props.icon}
        <Heading className="card__title" id={id}>
          {props.title}
        </Heading>
        {props.actions != null && <span className="card__actions">{props.actions}</span>}
      </div>
      <div className="card__body">{props.children}</div>
    </section>
  );
}
