// Every icon is a line drawing on a 24-unit square: no fill, stroked in the
// current text colour, width 1.6, round caps and joins, 18 px unless asked.
import type { ReactNode } from "react";

export function Icon({ size = 18, title, children }: { size?: number; title?: string; children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden={title ? undefined : true}
      role={title ? "img" : undefined}
    >
      {title ? <title>{title}</title> : null}
      {children}
    </svg>
  );
}
