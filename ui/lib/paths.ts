// Absolute path of a workspace entry, always with forward slashes.
export function joinWorkspacePath(root: string, rel: string): string {
  return (root.replace(/[/\\]+$/, "") + "/" + rel).replace(/\\/g, "/");
}

function encodePath(absPath: string): string {
  const encoded = absPath
    .split("/")
    .map((seg) => encodeURIComponent(seg))
    .join("/");
  return encoded.startsWith("/") ? encoded : "/" + encoded;
}

// URL under which the web view loads a file through the asset protocol
// (pictures, frames).
export function assetUrl(absPath: string): string {
  const base = (typeof window !== "undefined" && window.__TALLYLEAF__?.assetBase) || "tallyleaf-asset://localhost";
  return base + encodePath(absPath);
}

// URL for <audio> and <video>: the web view's media player cannot read the
// asset protocol, so the program serves sound and video on a loopback route
// with the same rules. Falls back to the asset URL when that route is absent.
export function mediaUrl(absPath: string): string {
  const base = typeof window !== "undefined" ? window.__TALLYLEAF__?.mediaBase : undefined;
  return base ? base + encodePath(absPath) : assetUrl(absPath);
}
