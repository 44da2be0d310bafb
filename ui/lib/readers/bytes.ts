import { CoreApi } from "../coreApi";
import { assetUrl, joinWorkspacePath } from "../paths";

// Base64 as read_file_base64 answers it, to bytes.
export function base64ToBytes(b64: string): ArrayBuffer {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out.buffer;
}

// A whole workspace file as bytes. The asset protocol streams it into an
// ArrayBuffer off the page's thread; the bridge's Base64 (a JSON message
// decoded on the page's thread, 0.2–0.6 s for a big file) is the fallback
// when the fetch fails. The asset protocol applies the same workspace checks,
// and a refused or missing file ends up with the bridge's own error.
export async function readWorkspaceBytes(workspaceDir: string, relPath: string): Promise<ArrayBuffer> {
  const body = await workspaceBody(workspaceDir, relPath);
  return typeof body === "string" ? base64ToBytes(body) : await body.arrayBuffer();
}

// The same file for a reader in a worker: the asset answer's pieces as they
// arrive, so the page never joins a big body (about 25 ms a megabyte on its
// thread), or the bridge's Base64 when the fetch fails.
export async function streamWorkspaceFile(
  workspaceDir: string,
  relPath: string,
): Promise<ReadableStream<Uint8Array> | ArrayBuffer | string> {
  const body = await workspaceBody(workspaceDir, relPath);
  if (typeof body === "string") return body;
  return body.body ?? (await body.arrayBuffer());
}

async function workspaceBody(workspaceDir: string, relPath: string): Promise<Response | string> {
  try {
    const res = await fetch(assetUrl(joinWorkspacePath(workspaceDir, relPath)), { cache: "no-store" });
    if (res.ok) return res;
  } catch {
    // Not served here (no asset protocol, or it refused): ask the bridge.
  }
  return CoreApi.readFileBase64(relPath);
}
