// The planner's line icons (24-unit square, stroked in the text colour).
import { Icon } from "../lib/Icon";

type P = { size?: number };

export const HouseIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M3 11 12 3.5 21 11" />
    <path d="M5.5 9.5V20h13V9.5" />
    <path d="M10 20v-5.5h4V20" />
  </Icon>
);

export const CalendarIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3.5" y="5" width="17" height="15.5" rx="2" />
    <path d="M3.5 10h17M8 3v4M16 3v4" />
  </Icon>
);

export const ChecklistIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4 6.5 5.8 8.3 9 5" />
    <path d="M4 13.5 5.8 15.3 9 12" />
    <path d="M12 7h8M12 14h8M5 19.5h15" />
  </Icon>
);

export const LineChartIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4 4v16h16" />
    <path d="M7 15l4-5 3 3 5-6" />
  </Icon>
);

export const GaugeIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4.2 17a8.5 8.5 0 1 1 15.6 0" />
    <path d="M12 14.5 16 9" />
    <circle cx="12" cy="14.5" r="1.2" />
  </Icon>
);

export const LinkIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.6 6.7" />
    <path d="M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.5-1.5" />
  </Icon>
);

export const ExternalIcon = ({ size = 12 }: P) => (
  <Icon size={size}>
    <path d="M14 4h6v6M20 4l-9 9" />
    <path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
  </Icon>
);

export const PencilIcon = ({ size = 16 }: P) => (
  <Icon size={size}>
    <path d="M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16v4Z" />
    <path d="M13.5 6.5l4 4" />
  </Icon>
);

export const TrashIcon = ({ size = 16 }: P) => (
  <Icon size={size}>
    <path d="M4 7h16M10 4h4M6 7l1 13h10l1-13" />
    <path d="M10 11v6M14 11v6" />
  </Icon>
);

export const PlusIcon = ({ size = 16 }: P) => (
  <Icon size={size}>
    <path d="M12 5v14M5 12h14" />
  </Icon>
);

export const TickIcon = ({ size = 14 }: P) => (
  <Icon size={size}>
    <path d="M5 12.5 10 17 19 7" />
  </Icon>
);
