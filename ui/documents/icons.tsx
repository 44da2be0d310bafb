// Drawings for folder and file tiles, on the shared 24-unit line grid.
import type { ReactNode } from "react";
import { Icon } from "../lib/icons";
import {
  IconChart,
  IconCube,
  IconFile,
  IconFolder,
  IconGlobe,
  IconImage,
  IconMortarboard,
  IconMusic,
  IconPalette,
  IconPresentation,
  IconTable,
  IconTextPage,
} from "../lib/icons";
import type { FileGlyph, FolderGlyph } from "./model";

const draw = (children: ReactNode) =>
  function Drawn({ size }: { size?: number }) {
    return <Icon size={size}>{children}</Icon>;
  };

const page = <path d="M6 3h8.5L19 7.5V21H6z M14.5 3v4.5H19" />;

const Archive = draw(
  <>
    <rect x="3" y="4" width="18" height="4.5" rx="1" />
    <path d="M4.5 8.5V20h15V8.5M10 12h4" />
  </>,
);
const Sigma = draw(<path d="M17.5 5H6.5l6 7-6 7h11" />);
const LineChart = draw(
  <>
    <path d="M3.5 4v16.5H20.5" />
    <path d="m6.5 16 4-5 3.5 3 5.5-7" />
  </>,
);
const OpenBook = draw(
  <>
    <path d="M12 6.5c-2-1.5-5-2-8.5-1.5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5c-3.5-.5-6.5 0-8.5 1.5z" />
    <path d="M12 6.5v13" />
  </>,
);
const Briefcase = draw(
  <>
    <rect x="3" y="7.5" width="18" height="12" rx="1.5" />
    <path d="M9 7.5V5.5h6v2M3 12.5h18" />
  </>,
);
const Helix = draw(
  <path d="M7 3c0 5 10 6 10 9s-10 4-10 9M17 3c0 5-10 6-10 9s10 4 10 9M8.5 6.5h7M8.5 17.5h7M9.5 12h5" />,
);
const Flask = draw(
  <>
    <path d="M9.5 3.5h5M10 3.5v6L4.5 19a1.3 1.3 0 0 0 1.1 2h12.8a1.3 1.3 0 0 0 1.1-2L14 9.5v-6" />
    <path d="M7 15h10" />
  </>,
);
const Atom = draw(
  <>
    <circle cx="12" cy="12" r="1.5" />
    <ellipse cx="12" cy="12" rx="9" ry="3.6" />
    <ellipse cx="12" cy="12" rx="9" ry="3.6" transform="rotate(60 12 12)" />
    <ellipse cx="12" cy="12" rx="9" ry="3.6" transform="rotate(120 12 12)" />
  </>,
);
const Brackets = draw(<path d="m8.5 7-5 5 5 5M15.5 7l5 5-5 5" />);
const BracketsSlash = draw(<path d="m8.5 7-5 5 5 5M15.5 7l5 5-5 5M13.5 4.5l-3 15" />);
const Brain = draw(
  <>
    <path d="M12 5a3 3 0 0 0-5.5-1.2A3 3 0 0 0 4 8a3 3 0 0 0 0 5 3 3 0 0 0 2 4.5A3 3 0 0 0 12 19z" />
    <path d="M12 5a3 3 0 0 1 5.5-1.2A3 3 0 0 1 20 8a3 3 0 0 1 0 5 3 3 0 0 1-2 4.5A3 3 0 0 1 12 19z" />
    <path d="M12 5v14" />
  </>,
);
const Newspaper = draw(
  <>
    <path d="M4 5h13v14H5.5A1.5 1.5 0 0 1 4 17.5z" />
    <path d="M17 9h3v8.5a1.5 1.5 0 0 1-3 0M7 8.5h7M7 12h7M7 15.5h4" />
  </>,
);
const Scale = draw(
  <>
    <path d="M12 4v16M7 20h10M5 7h14" />
    <path d="m5 7-2.5 6a2.5 2.5 0 0 0 5 0zM19 7l-2.5 6a2.5 2.5 0 0 0 5 0z" />
  </>,
);
const People = draw(
  <>
    <circle cx="9" cy="8" r="3" />
    <path d="M3.5 19.5a5.5 5.5 0 0 1 11 0" />
    <circle cx="16.5" cy="9" r="2.5" />
    <path d="M15.5 14.2a4.5 4.5 0 0 1 5.5 4.3" />
  </>,
);
const PdfPage = draw(
  <>
    {page}
    <path d="M8.5 17v-4h1.5a1.2 1.2 0 0 1 0 2.4H8.5M12.5 13v4h.8a2 2 0 0 0 0-4z" />
  </>,
);
const WordPage = draw(
  <>
    {page}
    <path d="m8.5 12 1.3 5 1.7-4 1.7 4 1.3-5" />
  </>,
);
const VideoCamera = draw(
  <>
    <rect x="3" y="6.5" width="12.5" height="11" rx="1.5" />
    <path d="m15.5 10.5 5.5-3v9l-5.5-3z" />
  </>,
);

const FOLDER: Record<FolderGlyph, (p: { size?: number }) => ReactNode> = {
  archive: Archive,
  cube: IconCube,
  sigma: Sigma,
  lineChart: LineChart,
  openBook: OpenBook,
  briefcase: Briefcase,
  mortarboard: IconMortarboard,
  helix: Helix,
  flask: Flask,
  atom: Atom,
  code: Brackets,
  brain: Brain,
  newspaper: Newspaper,
  palette: IconPalette,
  music: IconMusic,
  scale: Scale,
  people: People,
  globe: IconGlobe,
  folder: IconFolder,
};

const FILE: Record<FileGlyph, (p: { size?: number }) => ReactNode> = {
  pdf: PdfPage,
  word: WordPage,
  table: IconTable,
  html: BracketsSlash,
  page: IconFile,
  doc: IconTextPage,
  slides: IconPresentation,
  graph: IconChart,
  image: IconImage,
  video: VideoCamera,
  music: IconMusic,
  code: Brackets,
};

export function FolderGlyphIcon({ glyph, size }: { glyph: FolderGlyph; size?: number }) {
  const D = FOLDER[glyph];
  return <D size={size} />;
}

export function FileGlyphIcon({ glyph, size }: { glyph: FileGlyph; size?: number }) {
  const D = FILE[glyph];
  return <D size={size} />;
}
