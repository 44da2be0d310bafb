// The one planner icon the shared set does not have (line-icon rule: 24-unit
// square, stroked in the text colour).
import { Icon } from "../lib/icons";

export const GaugeIcon = ({ size }: { size?: number }) => (
  <Icon size={size}>
    <path d="M4.2 17a8.5 8.5 0 1 1 15.6 0" />
    <path d="M12 14.5 16 9" />
    <circle cx="12" cy="14.5" r="1.2" />
  </Icon>
);
