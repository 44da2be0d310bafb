// A labelled form field: the label wraps its control, so the control is
// named by the label text without ids. `hint` is linked as the control's
// description when the control is given `aria-describedby` by the caller;
// `error` is announced (role="alert").
import type { ReactNode } from "react";
import "./Field.css";

export interface FieldProps {
  label: ReactNode;
  children: ReactNode;
  // Takes the free space in a row of fields.
  grow?: boolean;
  hint?: ReactNode;
  error?: string | null;
  className?: string;
}

export function Field(props: FieldProps) {
  let c = "field";
  if (props.grow) c += " field--grow";
  if (props.className) c += " " + props.className;
  return (
    <label className={c}>
      <span className="field__label">{props.label}</span>
      {props.children}
      {props.hint != null && <span className="field__hint">{props.hint}</span>}
      {props.error && (
        <span className="field__error" role="alert">
          {props.error}
        </span>
      )}
    </label>
  );
}
