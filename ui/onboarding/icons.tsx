// The line icons these views draw, by what they show.
import { Icon } from "../lib/Icon";

type P = { size?: number };

export const SparklesIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M10 3l1.6 4.9L16.5 9.5l-4.9 1.6L10 16l-1.6-4.9L3.5 9.5l4.9-1.6z" />
    <path d="M18 14l.8 2.2L21 17l-2.2.8L18 20l-.8-2.2L15 17l2.2-.8z" />
    <path d="M18.5 3v3M17 4.5h3" />
  </Icon>
);

export const FolderIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" />
  </Icon>
);

export const TerminalIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3" y="4.5" width="18" height="15" rx="1.5" />
    <path d="M7 10l3 2.5L7 15M12.5 15H17" />
  </Icon>
);

export const CalendarIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3.5" y="5" width="17" height="15" rx="1.5" />
    <path d="M3.5 9.5h17M8 3v4M16 3v4" />
    <path d="M7.5 13h2M11 13h2M14.5 13h2M7.5 16.5h2M11 16.5h2" />
  </Icon>
);

export const EyeIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="3" />
  </Icon>
);

export const PageIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M6 3h8l4 4v14H6z" />
    <path d="M14 3v4h4" />
    <path d="M9 11.5h6M9 14.5h6M9 17.5h4" />
  </Icon>
);

export const ScreenOnStandIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3" y="4" width="18" height="12" rx="1" />
    <path d="M12 16v4M8 20.5h8" />
  </Icon>
);

export const RisingChartIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4 3.5V20h16.5" />
    <path d="M7 16l4-5 3 2.5 5-6.5" />
  </Icon>
);

export const ChecklistIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M4 6.5l1.5 1.5L8.5 5" />
    <path d="M11 6.5h9M11 12h9M11 17.5h9" />
    <rect x="4" y="10.5" width="3" height="3" />
    <rect x="4" y="16" width="3" height="3" />
  </Icon>
);

export const LinkIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.6 6.7" />
    <path d="M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.5-1.5" />
  </Icon>
);

export const MortarboardIcon = ({ size }: P) => (
  <Icon size={size}>
    <path d="M2.5 9.5L12 5l9.5 4.5L12 14z" />
    <path d="M6.5 11.5V16c0 1.5 2.5 3 5.5 3s5.5-1.5 5.5-3v-4.5" />
    <path d="M21.5 9.5V15" />
  </Icon>
);

export const CardIcon = ({ size }: P) => (
  <Icon size={size}>
    <rect x="3" y="6" width="15" height="12" rx="1.5" />
    <path d="M6.5 3.5H20a1.5 1.5 0 0 1 1.5 1.5v10" />
    <path d="M7 11h7M7 14h4" />
  </Icon>
);

export const GearIcon = ({ size }: P) => (
  <Icon size={size}>
    <circle cx="12" cy="12" r="3" />
    <path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1" />
    <circle cx="12" cy="12" r="6.5" />
  </Icon>
);

export const QuestionCircleIcon = ({ size }: P) => (
  <Icon size={size}>
    <circle cx="12" cy="12" r="9" />
    <path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5" />
    <path d="M12 17h.01" />
  </Icon>
);
