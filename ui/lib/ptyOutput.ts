// Streamed terminal sessions' output: the window hands each chunk to the
// page as bytes (null once the session's output has ended), through a global
// its web process calls. What comes before a session's listener is known
// waits for it.
type Listener = (chunk: Uint8Array | null) => void;

declare global {
  interface Window {
    __tallyleafPtyOutput?: (id: number, chunk: Uint8Array | null) => void;
    // Set by the window before the page runs when it can deliver bytes.
    __tallyleafPtyBytes?: boolean;
  }
}

export const canStreamPtyOutput = () => window.__tallyleafPtyBytes === true;

const listeners = new Map<number, Listener>();
const waiting = new Map<number, (Uint8Array | null)[]>();

function deliver(id: number, chunk: Uint8Array | null) {
  const listener = listeners.get(id);
  if (listener) return listener(chunk);
  const queue = waiting.get(id) ?? [];
  queue.push(chunk);
  waiting.set(id, queue);
}

// Listens to one session's output. Stopping drops the rest of it, up to its
// end, so nothing waits for a listener that will not come.
export function listenPtyOutput(id: number, listener: Listener): () => void {
  installPtyOutput();
  let ended = false;
  const take: Listener = (chunk) => {
    if (chunk === null) ended = true;
    listener(chunk);
  };
  listeners.set(id, take);
  const queued = waiting.get(id);
  waiting.delete(id);
  queued?.forEach(take);
  return () => {
    if (listeners.get(id) !== take) return;
    if (ended) listeners.delete(id);
    else discardPtyOutput(id);
  };
}

export function discardPtyOutput(id: number) {
  waiting.delete(id);
  listeners.set(id, (chunk) => {
    if (chunk === null) listeners.delete(id);
  });
}

// Installed up front, so output that outruns the spawn's answer is kept. An
// own property that cannot be assigned: an element whose id is this name
// (in a note on screen) would otherwise stand in for it, and every stream's
// output would be dropped.
export function installPtyOutput() {
  if (Object.getOwnPropertyDescriptor(window, "__tallyleafPtyOutput")?.value === deliver) return;
  Object.defineProperty(window, "__tallyleafPtyOutput", { value: deliver, writable: false, configurable: true });
}
