// Absolute path of a workspace entry, always with forward slashes.
export function joinWorkspacePath(root: string, rel: string): string {
  return (root.replace(/[/\\]+$/, "") + "/" + rel).replace(/\\/g, "/");
}

// URL under which the web view loads a file through the asset protocol.
export function assetUrl(absPath: string): string {
  const base = (typeof window !== "undefined" && window.__TALLYLEAF__?.assetBase) || "tallyleaf-asset://localhost";
  const encoded = absPath
    .split("/")
    .map((seg) => encodeURIComponent(seg))
    .join("/");
  return base + (encoded.startsWith("/") ? encoded : "/" + encoded);
}
