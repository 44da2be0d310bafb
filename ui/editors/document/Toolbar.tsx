// The formatting toolbar. Buttons keep the text selection (a press does not
// take focus from the page) and show pressed while their format is active.
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { useState, type MouseEvent, type ReactNode } from "react";
import { IconLink, IconImage, IconTrash } from "../../lib/icons";
import {
  IconAlignCenter,
  IconAlignLeft,
  IconAlignRight,
  IconBulletList,
  IconGrid,
  IconHighlighter,
  IconNumberedList,
  IconRedo,
  IconUndo,
} from "./icons";

export const FONTS = ["", "Georgia, serif", "Archivo, system-ui, sans-serif", "'Space Mono', monospace", "'Bodoni Moda', serif"];
export const SIZES = ["", "12px", "14px", "16px", "18px", "24px", "32px"];
export const TEXT_SWATCHES = ["#131210", "#bc2016", "#2f5fc4", "#148a72", "#cf9200", "#5340a6"];
export const HIGHLIGHTS = ["#ffe58a", "#b7f0d8", "#ffc9c9", "#c9def7"];

// "'Space Mono', monospace" is shown as "Space Mono".
export function fontLabel(font: string): string {
  return font === "" ? "Default font" : font.split(",")[0].replace(/['"]/g, "");
}

const keepSelection = (e: MouseEvent) => e.preventDefault();

function Tool(props: {
  label: string;
  pressed?: boolean;
  disabled?: boolean;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={"doc-tool" + (props.pressed ? " is-pressed" : "") + (props.className ? " " + props.className : "")}
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.pressed === undefined ? undefined : props.pressed}
      disabled={props.disabled}
      onMouseDown={keepSelection}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

const Sep = () => <span className="doc-toolbar__sep" aria-hidden="true" />;

export interface ToolbarProps {
  editor: Editor;
  onLink: () => void;
  onImage: () => void;
}

export function Toolbar({ editor, onLink, onImage }: ToolbarProps) {
  const s = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      canUndo: e.can().undo(),
      canRedo: e.can().redo(),
      block: [1, 2, 3].find((level) => e.isActive("heading", { level })) ?? 0,
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      underline: e.isActive("underline"),
      strike: e.isActive("strike"),
      highlight: HIGHLIGHTS.map((color) => e.isActive("highlight", { color })),
      anyHighlight: e.isActive("highlight"),
      align: (["left", "center", "right"] as const).map((a) => e.isActive({ textAlign: a })),
      bulletList: e.isActive("bulletList"),
      orderedList: e.isActive("orderedList"),
      taskList: e.isActive("taskList"),
      blockquote: e.isActive("blockquote"),
      codeBlock: e.isActive("codeBlock"),
      link: e.isActive("link"),
      inTable: e.isActive("table"),
    }),
  });
  // Neither list follows the cursor: each shows what was last chosen.
  const [font, setFont] = useState("");
  const [size, setSize] = useState("");
  const [color, setColor] = useState("#131210");
  const chain = () => editor.chain().focus();

  return (
    <div className="doc-toolbar" role="toolbar" aria-label="Formatting">
      <Tool label="Undo" disabled={!s.canUndo} onClick={() => chain().undo().run()}>
        <IconUndo />
      </Tool>
      <Tool label="Redo" disabled={!s.canRedo} onClick={() => chain().redo().run()}>
        <IconRedo />
      </Tool>
      <Sep />
      <select
        className="doc-select"
        aria-label="Block type"
        value={String(s.block)}
        onChange={(e) => {
          const level = Number(e.target.value) as 0 | 1 | 2 | 3;
          if (level === 0) chain().setParagraph().run();
          else chain().toggleHeading({ level }).run();
        }}
      >
        <option value="0">Paragraph</option>
        <option value="1">Heading 1</option>
        <option value="2">Heading 2</option>
        <option value="3">Heading 3</option>
      </select>
      <select
        className="doc-select"
        title="Font"
        aria-label="Font"
        value={font}
        onChange={(e) => {
          const v = e.target.value;
          setFont(v);
          if (v === "") chain().unsetFontFamily().run();
          else chain().setFontFamily(v).run();
        }}
      >
        {FONTS.map((f) => (
          <option key={f} value={f}>
            {fontLabel(f)}
          </option>
        ))}
      </select>
      <select
        className="doc-select doc-select--size"
        title="Size"
        aria-label="Size"
        value={size}
        onChange={(e) => {
          const v = e.target.value;
          setSize(v);
          if (v === "") chain().unsetFontSize().run();
          else chain().setFontSize(v).run();
        }}
      >
        {SIZES.map((f) => (
          <option key={f} value={f}>
            {f === "" ? "Size" : f}
          </option>
        ))}
      </select>
      <Sep />
      <Tool label="Bold" pressed={s.bold} onClick={() => chain().toggleBold().run()}>
        <b>B</b>
      </Tool>
      <Tool label="Italic" pressed={s.italic} onClick={() => chain().toggleItalic().run()}>
        <i className="doc-tool__serif">I</i>
      </Tool>
      <Tool label="Underline" pressed={s.underline} onClick={() => chain().toggleUnderline().run()}>
        <u>U</u>
      </Tool>
      <Tool label="Strikethrough" pressed={s.strike} onClick={() => chain().toggleStrike().run()}>
        <s>S</s>
      </Tool>
      <input
        type="color"
        className="doc-color"
        title="Text color"
        aria-label="Text color"
        value={color}
        onChange={(e) => {
          setColor(e.target.value);
          chain().setColor(e.target.value).run();
        }}
      />
      {TEXT_SWATCHES.map((c) => (
        <button
          key={c}
          type="button"
          className="doc-swatch"
          title={c}
          aria-label={c}
          style={{ background: c }}
          onMouseDown={keepSelection}
          onClick={() => chain().setColor(c).run()}
        />
      ))}
      <Tool label="Highlight" pressed={s.anyHighlight} onClick={() => chain().toggleHighlight({ color: HIGHLIGHTS[0] }).run()}>
        <IconHighlighter />
      </Tool>
      {HIGHLIGHTS.map((c, i) => (
        <button
          key={c}
          type="button"
          className={"doc-swatch doc-swatch--mark" + (s.highlight[i] ? " is-pressed" : "")}
          title={"Highlight " + c}
          aria-label={"Highlight " + c}
          aria-pressed={s.highlight[i]}
          style={{ background: c }}
          onMouseDown={keepSelection}
          onClick={() => chain().toggleHighlight({ color: c }).run()}
        />
      ))}
      <Sep />
      <Tool label="Align left" pressed={s.align[0]} onClick={() => chain().setTextAlign("left").run()}>
        <IconAlignLeft />
      </Tool>
      <Tool label="Align center" pressed={s.align[1]} onClick={() => chain().setTextAlign("center").run()}>
        <IconAlignCenter />
      </Tool>
      <Tool label="Align right" pressed={s.align[2]} onClick={() => chain().setTextAlign("right").run()}>
        <IconAlignRight />
      </Tool>
      <Sep />
      <Tool label="Bullet list" pressed={s.bulletList} onClick={() => chain().toggleBulletList().run()}>
        <IconBulletList />
      </Tool>
      <Tool label="Numbered list" pressed={s.orderedList} onClick={() => chain().toggleOrderedList().run()}>
        <IconNumberedList />
      </Tool>
      <Tool label="Checklist" pressed={s.taskList} onClick={() => chain().toggleTaskList().run()}>
        <span className="doc-tool__glyph">☑</span>
      </Tool>
      <Tool label="Quote" pressed={s.blockquote} onClick={() => chain().toggleBlockquote().run()}>
        <span className="doc-tool__glyph">❝</span>
      </Tool>
      <Tool label="Code block" pressed={s.codeBlock} onClick={() => chain().toggleCodeBlock().run()}>
        <span className="doc-tool__mono">&lt;/&gt;</span>
      </Tool>
      <Sep />
      <Tool label="Link" pressed={s.link} onClick={onLink}>
        <IconLink />
      </Tool>
      <Tool label="Image" onClick={onImage}>
        <IconImage />
      </Tool>
      <Tool label="Insert table" onClick={() => chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run()}>
        <IconGrid />
      </Tool>
      {s.inTable && (
        <>
          <Tool label="Add row" className="doc-tool--text" onClick={() => chain().addRowAfter().run()}>
            +row
          </Tool>
          <Tool label="Add column" className="doc-tool--text" onClick={() => chain().addColumnAfter().run()}>
            +col
          </Tool>
          <Tool label="Delete row" className="doc-tool--text" onClick={() => chain().deleteRow().run()}>
            −row
          </Tool>
          <Tool label="Delete column" className="doc-tool--text" onClick={() => chain().deleteColumn().run()}>
            −col
          </Tool>
          <Tool label="Delete table" onClick={() => chain().deleteTable().run()}>
            <IconTrash />
          </Tool>
        </>
      )}
      <Tool label="Clear formatting" onClick={() => chain().unsetAllMarks().clearNodes().run()}>
        <span className="doc-tool__glyph">⌫</span>
      </Tool>
    </div>
  );
}
