// The rich-text engine's features for documents, and nothing more: the
// saved tree holds exactly the nodes and marks of the tldoc format.
import type { AnyExtension } from "@tiptap/core";
import Highlight from "@tiptap/extension-highlight";
import Image, { type ImageOptions } from "@tiptap/extension-image";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import Subscript from "@tiptap/extension-subscript";
import Superscript from "@tiptap/extension-superscript";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import TextAlign from "@tiptap/extension-text-align";
import { Color, FontFamily, FontSize, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";

export const PLACEHOLDER = "Start writing…";

// What a picture shows for its stored address: another address, or null
// for the stored one.
export type PictureSource = (src: string) => Promise<string | null>;

// Block pictures with the format's three attributes only. With a
// `pictureSource` the page may show a picture from another address than
// the stored one (a moved workspace); the tree keeps the stored address.
const DocImage = Image.extend<ImageOptions & { pictureSource: PictureSource | null }>({
  addOptions() {
    return { ...this.parent!(), pictureSource: null };
  },
  addAttributes() {
    return { src: { default: null }, alt: { default: null }, title: { default: null } };
  },
  addNodeView() {
    const source = this.options.pictureSource;
    if (!source || typeof document === "undefined") return null;
    return ({ node }) => {
      const img = document.createElement("img");
      let stored: unknown = undefined;
      const show = (attrs: Record<string, unknown>) => {
        for (const key of ["alt", "title"]) {
          const v = attrs[key];
          if (v === null || v === undefined) img.removeAttribute(key);
          else img.setAttribute(key, String(v));
        }
        if (attrs.src === stored) return;
        const src = (stored = attrs.src);
        if (typeof src !== "string" || src === "") {
          img.removeAttribute("src");
          return;
        }
        // The address is set once, after the look-up: WebKit keeps drawing
        // the broken-picture mark of a failed address after a new one loads.
        img.removeAttribute("src");
        source(src).then(
          (url) => url,
          () => null,
        ).then((url) => {
          if (stored === src) img.setAttribute("src", url ?? src);
        });
      };
      show(node.attrs);
      return {
        dom: img,
        update: (next) => {
          if (next.type !== node.type) return false;
          show(next.attrs);
          return true;
        },
      };
    };
  },
});

export interface DocumentExtensionOptions {
  pictureSource?: PictureSource;
}

export function documentExtensions({ pictureSource }: DocumentExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      undoRedo: { depth: 100, newGroupDelay: 500 },
      trailingNode: false,
      link: {
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        HTMLAttributes: { target: "_blank", rel: "noopener noreferrer nofollow", class: null },
      },
    }),
    Subscript,
    Superscript,
    TextStyle,
    Color,
    FontFamily,
    FontSize,
    Highlight.configure({ multicolor: true }),
    TextAlign.configure({ types: ["heading", "paragraph"], alignments: ["left", "center", "right", "justify"] }),
    TaskList,
    TaskItem.configure({ nested: true }),
    DocImage.configure({ inline: false, allowBase64: false, pictureSource: pictureSource ?? null }),
    Table.configure({ resizable: true, handleWidth: 5, cellMinWidth: 25 }),
    TableRow,
    TableHeader,
    TableCell,
    Placeholder.configure({ placeholder: PLACEHOLDER }),
  ];
}
