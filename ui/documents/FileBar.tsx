// The top bar of an open file: back, the type badge, the name, and actions.
import type { ReactNode } from "react";
import { IconButton } from "../kit";
import { IconChevronLeft } from "../lib/icons";
import { FileGlyphIcon } from "./icons";
import { fileType } from "./model";

export function FileBar(props: { name: string; ext: string | null; onBack: () => void; children?: ReactNode }) {
  const t = fileType(props.ext);
  return (
    <div className="docs-bar">
      <IconButton label="Back to grid" look="bare" onClick={props.onBack}>
        <IconChevronLeft size={18} />
      </IconButton>
      <span className="docs-badge" style={{ color: t.colour, borderColor: t.colour }} data-testid="file-badge">
        <FileGlyphIcon glyph={t.glyph} size={15} />
        {t.label}
      </span>
      <span className="docs-bar-name">{props.name}</span>
      <span className="docs-bar-actions">{props.children}</span>
    </div>
  );
}
