// A number field whose text is the user's while typing ("-", "1."), with
// the value taken as a number on every keystroke; an empty field gives 0.
import { useEffect, useState, type InputHTMLAttributes } from "react";

export function numberOf(text: string): number {
  const n = Number(text);
  return text.trim() === "" || !Number.isFinite(n) ? 0 : n;
}

export function NumberInput({
  value,
  onValue,
  ...rest
}: { value: number; onValue: (n: number) => void } & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    // A change from elsewhere (a drag, a reload) shows; the typed text stays
    // while it still means the same number.
    if (numberOf(text) !== value) setText(String(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return (
    <input
      type="number"
      {...rest}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onValue(numberOf(e.target.value));
      }}
    />
  );
}
