// Workspace listings, shared by every view that shows the tree. Each view
// re-lists on the same change, and the core walks the whole workspace on its
// event-loop thread for each call; so requests made before a listing is sent
// share it, and requests made while one is under way share the next one, sent
// when that one answers (a listing started before a request may miss the
// change the request is about). An answer whose text is the same as the last
// one's gives the same tree object: nothing to read again, nothing to redraw.
import { sendRaw, unwrap } from "./bridge";
import type { WorkspaceEntry } from "./types";

type Listing = Promise<WorkspaceEntry[]>;

let running: Listing | null = null; // sent, not answered yet
let waiting: Listing | null = null; // not sent yet; new requests join it
let lastText: string | null = null;
let lastTree: WorkspaceEntry[] | null = null;

async function fetchTree(): Promise<WorkspaceEntry[]> {
  const raw = await sendRaw("list_files");
  if (typeof raw === "string" && raw === lastText && lastTree) return lastTree;
  const tree = unwrap<WorkspaceEntry[]>(raw);
  if (typeof raw === "string" && Array.isArray(tree)) {
    lastText = raw;
    lastTree = tree;
  }
  return tree;
}

export function listWorkspace(): Listing {
  if (waiting) return waiting;
  // Requests of the same moment (one event, several views) join before it
  // is sent.
  const free = running ? running.then(
    () => undefined,
    () => undefined,
  ) : Promise.resolve();
  const mine: Listing = free.then(async () => {
    if (waiting === mine) waiting = null;
    running = mine;
    try {
      return await fetchTree();
    } finally {
      if (running === mine) running = null;
    }
  });
  waiting = mine;
  return mine;
}
