// The shared line icons. Every icon is a line drawing on a 24-unit square:
// no fill, stroked in the current text colour, width 1.6, round caps and
// joins, 18 px unless asked. Views pick them by what they show.
import type { JSX, ReactNode } from "react";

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

export interface IconProps {
  size?: number;
  title?: string;
}

type Drawing = (props: IconProps) => JSX.Element;

function line(children: ReactNode): Drawing {
  return function LineIcon({ size, title }: IconProps) {
    return (
      <Icon size={size} title={title}>
        {children}
      </Icon>
    );
  };
}

// Places and navigation
export const IconHouse = line(
  <>
    <path d="M3.5 11 12 4l8.5 7" />
    <path d="M5.5 9.5V20h13V9.5" />
    <path d="M10 20v-5.5h4V20" />
  </>,
);

export const IconCalendar = line(
  <>
    <rect x="3.5" y="5" width="17" height="15.5" rx="1.5" />
    <path d="M3.5 9.5h17" />
    <path d="M8 3v4M16 3v4" />
    <path d="M7.5 13h2M11 13h2M14.5 13h2M7.5 16.5h2M11 16.5h2" />
  </>,
);

export const IconChecklist = line(
  <>
    <rect x="4" y="3.5" width="16" height="17" rx="1.5" />
    <path d="m7.5 8.5 1.5 1.5 2.5-3" />
    <path d="M13.5 9h3.5" />
    <path d="m7.5 14.5 1.5 1.5 2.5-3" />
    <path d="M13.5 15h3.5" />
  </>,
);

// A page with a folded corner and text lines.
export const IconDocument = line(
  <>
    <path d="M6 3h8.5L19 7.5V21H6z" />
    <path d="M14.5 3v4.5H19" />
    <path d="M9 12h7M9 15h7M9 18h4.5" />
  </>,
);

export const IconMortarboard = line(
  <>
    <path d="M12 5 2.5 9.5 12 14l9.5-4.5z" />
    <path d="M6.5 11.5V16c0 1.4 2.5 3 5.5 3s5.5-1.6 5.5-3v-4.5" />
    <path d="M21.5 9.5V15" />
  </>,
);

// A terminal window with a prompt.
export const IconTerminal = line(
  <>
    <rect x="2.5" y="4" width="19" height="16" rx="1.5" />
    <path d="M2.5 8h19" />
    <path d="m6.5 11.5 3 2.5-3 2.5" />
    <path d="M12 17h5" />
  </>,
);

export const IconCube = line(
  <>
    <path d="M12 2.8 20 7.2v9.6l-8 4.4-8-4.4V7.2z" />
    <path d="M4 7.2 12 11.6l8-4.4" />
    <path d="M12 11.6v9.6" />
  </>,
);

export const IconGamepad = line(
  <>
    <path d="M7 7.5h10a4.5 4.5 0 0 1 4.4 5.5l-.9 4a2.6 2.6 0 0 1-4.5 1.1L14.3 16H9.7L8 18.1a2.6 2.6 0 0 1-4.5-1.1l-.9-4A4.5 4.5 0 0 1 7 7.5z" />
    <path d="M8 10.5v3.5M6.25 12.25h3.5" />
    <path d="M15.5 11.5h.01M17.5 13.5h.01" />
  </>,
);

export const IconHelp = line(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M9.5 9.3a2.6 2.6 0 0 1 5 .9c0 1.8-2.5 2.3-2.5 3.9" />
    <path d="M12 17.2h.01" />
  </>,
);

export const IconGear = line(
  <>
    <path d="M18.75 10.13 21.16 10.4v3.2l-2.41.27-.66 1.58 1.52 1.9-2.26 2.26-1.9-1.52-1.58.66-.27 2.41h-3.2l-.27-2.41-1.58-.66-1.9 1.52-2.26-2.26 1.52-1.9-.66-1.58-2.41-.27v-3.2l2.41-.27.66-1.58-1.52-1.9 2.26-2.26 1.9 1.52 1.58-.66.27-2.41h3.2l.27 2.41 1.58.66 1.9-1.52 2.26 2.26-1.52 1.9z" />
    <circle cx="12" cy="12" r="3" />
  </>,
);

export const IconClose = line(<path d="M6 6l12 12M18 6 6 18" />);

// Files and folders
export const IconFolder = line(
  <path d="M3 6.5A1.5 1.5 0 0 1 4.5 5h4.8l2 2.2h8.2A1.5 1.5 0 0 1 21 8.7v9.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" />,
);

export const IconFolderPlus = line(
  <>
    <path d="M3 6.5A1.5 1.5 0 0 1 4.5 5h4.8l2 2.2h8.2A1.5 1.5 0 0 1 21 8.7v9.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" />
    <path d="M12 10.5v6M9 13.5h6" />
  </>,
);

export const IconFile = line(
  <>
    <path d="M6 3h8.5L19 7.5V21H6z" />
    <path d="M14.5 3v4.5H19" />
  </>,
);

export const IconImage = line(
  <>
    <rect x="3.5" y="4.5" width="17" height="15" rx="1.5" />
    <circle cx="9" cy="9.5" r="1.6" />
    <path d="m4 18 5-5 3.5 3.5 2.5-2.5 5 4.5" />
  </>,
);

export const IconMusic = line(
  <>
    <path d="M9 17.5V5.5l11-2v12" />
    <circle cx="6.5" cy="17.5" r="2.5" />
    <circle cx="17.5" cy="15.5" r="2.5" />
  </>,
);

export const IconFilm = line(
  <>
    <rect x="3.5" y="4" width="17" height="16" rx="1.5" />
    <path d="M7.5 4v16M16.5 4v16M3.5 9h4M3.5 15h4M16.5 9h4M16.5 15h4" />
  </>,
);

export const IconCode = line(<path d="m8.5 7-5 5 5 5M15.5 7l5 5-5 5M13.5 4.5l-3 15" />);

export const IconTable = line(
  <>
    <rect x="3.5" y="4.5" width="17" height="15" rx="1.5" />
    <path d="M3.5 9.5h17M3.5 14.5h17M9.5 9.5v10" />
  </>,
);

// Creating things
export const IconPresentation = line(
  <>
    <rect x="3" y="3.5" width="18" height="12" rx="1.2" />
    <path d="M12 15.5V19M8 21l4-2 4 2" />
  </>,
);

// Axes with a rising line.
export const IconChart = line(
  <>
    <path d="M4 3.5V20h16.5" />
    <path d="m7.5 15.5 4-4.5 3 2.5 5-6" />
  </>,
);

// A page with text lines, for written documents.
export const IconTextPage = line(
  <>
    <rect x="5" y="3" width="14" height="18" rx="1.5" />
    <path d="M8.5 7.5h7M8.5 11h7M8.5 14.5h7M8.5 18h4" />
  </>,
);

export const IconCard = line(
  <>
    <rect x="3" y="6.5" width="15" height="11" rx="1.5" />
    <path d="M6.5 3.5h13A1.5 1.5 0 0 1 21 5v9.5" />
  </>,
);

// Actions
export const IconPlus = line(<path d="M12 5v14M5 12h14" />);
export const IconMinus = line(<path d="M5 12h14" />);
export const IconCheck = line(<path d="m5 12.5 4.5 4.5L19 7.5" />);

export const IconPencil = line(
  <>
    <path d="M15.5 4.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z" />
    <path d="m13.5 6.5 3 3" />
  </>,
);

export const IconTrash = line(
  <>
    <path d="M4 6.5h16" />
    <path d="M9.5 6.5V4h5v2.5" />
    <path d="M6 6.5 7 20h10l1-13.5" />
    <path d="M10 10.5v6M14 10.5v6" />
  </>,
);

export const IconCopy = line(
  <>
    <rect x="8.5" y="8.5" width="11.5" height="11.5" rx="1.5" />
    <path d="M15.5 8.5V5.5A1.5 1.5 0 0 0 14 4H5.5A1.5 1.5 0 0 0 4 5.5V14a1.5 1.5 0 0 0 1.5 1.5h3" />
  </>,
);
export const IconUpload = line(<path d="M12 15.5V4M7.5 8.5 12 4l4.5 4.5M4.5 15v4.5h15V15" />);
export const IconDownload = line(<path d="M12 4v11.5M7.5 11 12 15.5l4.5-4.5M4.5 15v4.5h15V15" />);

export const IconRefresh = line(
  <>
    <path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3" />
    <path d="M19.5 4v4.5H15" />
  </>,
);

export const IconSearch = line(
  <>
    <circle cx="10.5" cy="10.5" r="6" />
    <path d="m15 15 5 5" />
  </>,
);

export const IconExternal = line(
  <>
    <path d="M13.5 4.5H19.5V10.5" />
    <path d="M19.5 4.5 11 13" />
    <path d="M17 14v5.5H4.5V7H10" />
  </>,
);

// A chain link.
export const IconLink = line(
  <>
    <path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1" />
    <path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" />
  </>,
);

export const IconEye = line(
  <>
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="2.8" />
  </>,
);

export const IconSend = line(<path d="M20.5 3.5 10 14M20.5 3.5l-6.5 17-4-6.5-6.5-4z" />);
export const IconStop = line(<rect x="6" y="6" width="12" height="12" rx="1.5" />);
export const IconPlay = line(<path d="M7 4.5v15l12-7.5z" />);
export const IconShuffle = line(
  <path d="M3.5 7h3.5c4 0 6 10 10 10h3.5M3.5 17h3.5c1.6 0 2.8-1.6 3.8-3.5M13.2 10.5C14.2 8.6 15.4 7 17 7h3.5M18 4.5 20.5 7 18 9.5M18 14.5l2.5 2.5-2.5 2.5" />,
);

export const IconChevronLeft = line(<path d="m14.5 5.5-6.5 6.5 6.5 6.5" />);
export const IconChevronRight = line(<path d="m9.5 5.5 6.5 6.5-6.5 6.5" />);
export const IconChevronDown = line(<path d="m5.5 9.5 6.5 6.5 6.5-6.5" />);
export const IconArrowLeft = line(<path d="M19.5 12h-15M10.5 6 4.5 12l6 6" />);
export const IconArrowRight = line(<path d="M4.5 12h15M13.5 6l6 6-6 6" />);

// Signs
export const IconSparkles = line(
  <>
    <path d="M10 3.5c.6 3.9 2.6 5.9 6.5 6.5-3.9.6-5.9 2.6-6.5 6.5-.6-3.9-2.6-5.9-6.5-6.5 3.9-.6 5.9-2.6 6.5-6.5z" />
    <path d="M18 14c.3 2 1.2 2.9 3 3.2-1.8.3-2.7 1.2-3 3.3-.3-2.1-1.2-3-3-3.3 1.8-.3 2.7-1.2 3-3.2z" />
  </>,
);

export const IconInfo = line(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v5.5M12 7.8h.01" />
  </>,
);

export const IconWarning = line(
  <>
    <path d="M12 3.5 21.5 20h-19z" />
    <path d="M12 10v4.5M12 17.3h.01" />
  </>,
);

export const IconKey = line(
  <>
    <circle cx="8" cy="15" r="4.5" />
    <path d="m11.2 11.8 8.8-8.8M16.5 6.5l2.5 2.5M14 9l2 2" />
  </>,
);

export const IconLock = line(
  <>
    <rect x="5" y="10.5" width="14" height="10" rx="1.5" />
    <path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" />
  </>,
);

export const IconClock = line(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3.5 2" />
  </>,
);

export const IconChat = line(
  <path d="M4 5.5h16a1 1 0 0 1 1 1V16a1 1 0 0 1-1 1h-9l-5 3.5V17H4a1 1 0 0 1-1-1V6.5a1 1 0 0 1 1-1z" />,
);

export const IconGlobe = line(
  <>
    <circle cx="12" cy="12" r="9" />
    <path d="M3 12h18M12 3c2.5 2.5 3.7 5.5 3.7 9s-1.2 6.5-3.7 9c-2.5-2.5-3.7-5.5-3.7-9S9.5 5.5 12 3z" />
  </>,
);

export const IconPalette = line(
  <>
    <path d="M12 3.5a8.5 8.5 0 0 0 0 17c1.2 0 1.8-.8 1.8-1.7 0-1.3-1-1.6-1-2.6 0-.9.7-1.6 1.7-1.6h2.2a3.8 3.8 0 0 0 3.8-3.8c0-4.2-3.8-7.3-8.5-7.3z" />
    <path d="M7.5 12h.01M9.5 8h.01M14.5 8h.01" />
  </>,
);

export const IconTrophy = line(
  <>
    <path d="M7.5 4h9v5a4.5 4.5 0 0 1-9 0z" />
    <path d="M7.5 6H4.5c0 2.5 1.2 4 3.3 4.3M16.5 6h3c0 2.5-1.2 4-3.3 4.3" />
    <path d="M12 13.5V17M8.5 20.5h7M9.5 17h5v3.5h-5z" />
  </>,
);
