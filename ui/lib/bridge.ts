// The one road from the page to the program: a script message handler with a
// reply. The program injects a per-run key into the top frame only and refuses
// any message without it, so frames showing workspace files cannot call it.

type Reply = { ok?: unknown; err?: string };

interface TallyleafGlobals {
  key: string;
  assetBase: string;
  // Prefix of media URLs (see paths.ts mediaUrl); empty without the route.
  mediaBase?: string;
  // False when no GPU draws the window: composited motion is costly then.
  gpu?: boolean;
}

declare global {
  interface Window {
    __TALLYLEAF__?: TallyleafGlobals;
    // The program delivers queued events through this one function.
    __tallyleafDispatch?: (batch: Array<[string, unknown]>) => void;
    webkit?: {
      messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> }>;
    };
  }
}

function handler() {
  const h = window.webkit?.messageHandlers?.tallyleaf;
  if (!h || !window.__TALLYLEAF__) throw new Error("the Tallyleaf program is not available");
  return h;
}

// Sends one request to the program. `cmd` is a core command name, or a
// "plugin:" name served by the window itself (opener, dialogs, …).
export async function send<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return unwrap<T>(await sendRaw(cmd, args));
}

// The program's reply as it arrives, before it is read: JSON text.
export function sendRaw(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return handler().postMessage({ key: window.__TALLYLEAF__!.key, cmd, args });
}

// A reply's value, or its error text thrown.
export function unwrap<T>(raw: unknown): T {
  const reply: Reply = typeof raw === "string" ? JSON.parse(raw) : (raw as Reply);
  if (reply && typeof reply.err === "string") throw reply.err;
  return reply?.ok as T;
}

// The command client: a core command with its argument object.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return send<T>(cmd, args);
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();

function dispatch(batch: Array<[string, unknown]>) {
  for (const [name, payload] of batch) {
    const set = listeners.get(name);
    if (!set) continue;
    for (const fn of [...set]) {
      try {
        fn(payload);
      } catch (e) {
        console.error(`listener for ${name} failed:`, e);
      }
    }
  }
}

// Not assignable, so that nothing on the page (an element named after it)
// can stand in for it.
if (typeof window !== "undefined")
  Object.defineProperty(window, "__tallyleafDispatch", { value: dispatch, writable: false, configurable: true });

export type Unlisten = () => void;

// Subscribes to a core event; completes with the function that unsubscribes.
export async function listen<T = unknown>(name: string, fn: (payload: T) => void): Promise<Unlisten> {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const entry: Listener = (p) => fn(p as T);
  set.add(entry);
  return () => {
    listeners.get(name)?.delete(entry);
  };
}

// Test hook: deliver events as the program would.
export function emitForTest(name: string, payload: unknown) {
  dispatch([[name, payload]]);
}
