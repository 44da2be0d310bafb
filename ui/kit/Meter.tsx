// A thin bar that shows how much of something is done.
//
// Roles: role="progressbar" with aria-valuemin/max/now, named by `label`,
// and aria-valuetext when `valueText` reads better than the bare number
// ("3 of 5 done"). Not focusable: it reports, it does nothing.
import "./Meter.css";

export interface MeterProps {
  label: string;
  value: number;
  max?: number;
  valueText?: string;
  className?: string;
}

export function Meter({ label, value, max = 100, valueText, className }: MeterProps) {
  const clamped = Math.min(Math.max(value, 0), max);
  const percent = max > 0 ? (clamped / max) * 100 : 0;
  return (
    <span
      className={"meter" + (className ? " " + className : "")}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={max}
      aria-valuenow={clamped}
      aria-valuetext={valueText}
    >
      <span className="meter__fill" style={{ width: `${percent}%` }} />
    </span>
  );
}
