// Toolbar drawings the shared set does not have, on the same 24-unit square.
import { Icon } from "../../lib/icons";

export const IconUndo = () => (
  <Icon>
    <path d="M9 14 4 9l5-5" />
    <path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11" />
  </Icon>
);
export const IconRedo = () => (
  <Icon>
    <path d="m15 14 5-5-5-5" />
    <path d="M20 9H9.5a5.5 5.5 0 0 0 0 11H13" />
  </Icon>
);
export const IconHighlighter = () => (
  <Icon>
    <path d="m9 11-5 5v3h3l5-5" />
    <path d="m9 11 7.5-7.5a2.1 2.1 0 0 1 3 3L12 14z" />
    <path d="M13 20h7" />
  </Icon>
);
function lines(rows: Array<[number, number]>) {
  return rows.map(([x1, x2], i) => <path key={i} d={`M${x1} ${6 + i * 4}h${x2 - x1}`} />);
}
export const IconAlignLeft = () => <Icon>{lines([[4, 20], [4, 14], [4, 20], [4, 12]])}</Icon>;
export const IconAlignCenter = () => <Icon>{lines([[4, 20], [7, 17], [4, 20], [8, 16]])}</Icon>;
export const IconAlignRight = () => <Icon>{lines([[4, 20], [10, 20], [4, 20], [12, 20]])}</Icon>;
export const IconBulletList = () => (
  <Icon>
    <path d="M9 6.5h11M9 12h11M9 17.5h11" />
    <circle cx="4.8" cy="6.5" r=".9" />
    <circle cx="4.8" cy="12" r=".9" />
    <circle cx="4.8" cy="17.5" r=".9" />
  </Icon>
);
export const IconNumberedList = () => (
  <Icon>
    <path d="M10 6.5h10M10 12h10M10 17.5h10" />
    <path d="M4 5.2 5.4 4.5v4M4 10.5a1.4 1.4 0 1 1 2 1.6L4 14h2.6" />
    <path d="M4 16h2.4l-1.2 1.4a1.3 1.3 0 1 1-1.2 1.9" />
  </Icon>
);
export const IconGrid = () => (
  <Icon>
    <rect x="3.5" y="4.5" width="17" height="15" rx="1" />
    <path d="M3.5 9.5h17M3.5 14.5h17M9.2 4.5v15M14.8 4.5v15" />
  </Icon>
);
