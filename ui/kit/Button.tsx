// The one button family.
//
// Roles: a native <button type="button"> (Enter and Space press it), so it is
// in the Tab order and shows the shared focus ring. IconButton has no visible
// text and therefore requires `label`, which becomes its accessible name and
// its tooltip; `pressed` makes it a toggle (aria-pressed).
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import "./Button.css";

export type ButtonVariant = "default" | "primary" | "danger" | "link" | "quiet";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: "small" | "normal" | "large";
  // Drawn before the text.
  icon?: ReactNode;
  "data-autofocus"?: boolean;
}

export function buttonClass(variant: ButtonVariant = "default", size: ButtonProps["size"] = "normal", extra?: string) {
  let c = "btn";
  if (variant !== "default") c += " btn--" + variant;
  if (size !== "normal") c += " btn--" + size;
  return extra ? c + " " + extra : c;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant, size, icon, className, type, children, ...rest },
  ref,
) {
  return (
    <button ref={ref} type={type ?? "button"} className={buttonClass(variant, size, className)} {...rest}>
      {icon}
      {children}
    </button>
  );
});

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "aria-label"> {
  label: string;
  // "bare": no frame, for buttons inside rows and cards.
  look?: "framed" | "bare";
  pressed?: boolean;
  // Show `label` as a tooltip on hover and focus (framed buttons in the masthead).
  tooltip?: boolean;
  children: ReactNode;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, look = "framed", pressed, tooltip, className, children, ...rest },
  ref,
) {
  let c = "icon-btn";
  if (look === "bare") c += " icon-btn--bare";
  if (pressed) c += " is-pressed";
  if (className) c += " " + className;
  return (
    <button
      ref={ref}
      type="button"
      className={c}
      aria-label={label}
      title={tooltip ? undefined : label}
      data-tooltip={tooltip ? label : undefined}
      aria-pressed={pressed === undefined ? undefined : pressed}
      {...rest}
    >
      {children}
    </button>
  );
});
