// Small helpers shared by the exporters of every editor (documents, decks).
import { CoreApi } from "../../lib/coreApi";

// No single String.fromCharCode call gets more values than this, so a large
// file stays under the web view's limit on the arguments of one call.
const SLICE = 32768;

function readBlob(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

// Standard Base64 (with padding) of binary data.
export async function blobToBase64(data: Blob | ArrayBuffer | Uint8Array): Promise<string> {
  let bytes: Uint8Array;
  if (ArrayBuffer.isView(data)) bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  else if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
  else bytes = new Uint8Array(await readBlob(data));
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]));
  }
  return btoa(parts.join(""));
}

const IMAGE_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  bmp: "image/bmp",
};

// MIME type of an image path by its extension; anything unknown is PNG.
export function imageMimeType(path: string): string {
  const dot = path.lastIndexOf(".");
  if (dot < 0) return "image/png";
  return IMAGE_TYPES[path.slice(dot + 1).toLowerCase()] ?? "image/png";
}

// A workspace image as a data URL, so an exported file carries the picture.
export async function imageDataUrl(relPath: string): Promise<string> {
  const b64 = await CoreApi.readFileBase64(relPath);
  return `data:${imageMimeType(relPath)};base64,${b64}`;
}

// The text of an HTML fragment, without breaks between blocks. Parsed with
// DOMParser: the result is inert (no scripts, no loads).
const BLOCKS = new Set(["P", "DIV", "LI", "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "PRE", "UL", "OL"]);

// The lines of an HTML fragment as the editable region shows them: each
// block and each line break starts a new line. Empty trailing lines are dropped.
export function htmlToLines(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const lines: string[] = [];
  let cur: string | null = null;
  const end = () => {
    if (cur !== null) lines.push(cur);
    cur = null;
  };
  const walk = (n: Node) => {
    if (n.nodeType === Node.TEXT_NODE) cur = (cur ?? "") + (n.textContent ?? "");
    else if (n.nodeName === "BR") {
      lines.push(cur ?? "");
      cur = null;
    } else {
      const block = BLOCKS.has(n.nodeName);
      if (block) end();
      n.childNodes.forEach(walk);
      if (block) end();
    }
  };
  doc.body.childNodes.forEach(walk);
  end();
  while (lines.length > 0 && lines[lines.length - 1].trim() === "") lines.pop();
  return lines;
}

export function htmlToPlainText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  return (doc.body.textContent ?? "").trim();
}

function assetBase(): string {
  return (typeof window !== "undefined" && window.__TALLYLEAF__?.assetBase) || "tallyleaf-asset://localhost";
}

// The absolute path behind an asset URL, or null for any other address.
export function absPathOfAssetUrl(src: string): string | null {
  const base = assetBase();
  if (!src.startsWith(base + "/")) return null;
  try {
    return src
      .slice(base.length)
      .split("/")
      .map((seg) => decodeURIComponent(seg))
      .join("/");
  } catch {
    return null;
  }
}

// The workspace-relative path behind an asset URL, or null when the URL
// does not point into the workspace.
export function workspacePathOfAssetUrl(src: string, workspaceDir: string): string | null {
  const abs = absPathOfAssetUrl(src);
  if (abs === null) return null;
  const root = workspaceDir.replace(/[/\\]+$/, "").replace(/\\/g, "/") + "/";
  if (!abs.startsWith(root)) return null;
  const rel = abs.slice(root.length);
  // A path that climbs out again is not the workspace's.
  if (rel === "" || rel.split("/").some((seg) => seg === ".." || seg === ".")) return null;
  return rel;
}

// Replaces every workspace picture of an HTML fragment by its data, so the
// exported file shows it anywhere. A picture that cannot be read is left
// out. `keepOthers` decides about pictures from elsewhere (web addresses):
// a web page may keep them, a Word file cannot load them.
export async function embedWorkspaceImages(
  html: string,
  workspaceDir: string | null | undefined,
  keepOthers: boolean,
): Promise<string> {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const images = [...doc.body.querySelectorAll("img")];
  if (images.length === 0) return html;
  const cache = new Map<string, Promise<string | null>>();
  for (const img of images) {
    const src = img.getAttribute("src") ?? "";
    if (src.startsWith("data:")) continue;
    const rel = workspaceDir ? workspacePathOfAssetUrl(src, workspaceDir) : null;
    if (rel === null) {
      if (!keepOthers) img.remove();
      continue;
    }
    let pending = cache.get(rel);
    if (!pending) {
      pending = imageDataUrl(rel).catch(() => null);
      cache.set(rel, pending);
    }
    const url = await pending;
    if (url) img.setAttribute("src", url);
    else img.remove();
  }
  return doc.body.innerHTML;
}
