// The document editor's saving: a delayed save after every change, at most
// one write in flight and one waiting (the newest content), so an older
// write can never finish after a newer one and win.

export type SaveStatus = "loading" | "saving" | "dirty" | "saved";

export interface AutosaveOptions<T> {
  delayMs: number;
  // The content to write, taken when a save starts.
  snapshot: () => T;
  write: (content: T) => Promise<void>;
  onStatus: (status: SaveStatus) => void;
  onError: (error: unknown) => void;
  // The newest content could not be written after `close`: nobody sees the
  // editor's status any more, so this is the only word of it.
  onLost?: (error: unknown, content: T) => void;
}

export class Autosave<T> {
  private status: SaveStatus = "loading";
  private timer: ReturnType<typeof setTimeout> | null = null;
  private edits = 0; // changes since opening
  private savedEdits = 0; // the change count the disk holds
  private inFlight: Promise<void> | null = null;
  private pending: { content: T; edits: number } | null = null;
  private closed = false;

  constructor(private readonly opts: AutosaveOptions<T>) {}

  get current(): SaveStatus {
    return this.status;
  }

  get changedSinceOpen(): boolean {
    return this.edits > 0;
  }

  private set(status: SaveStatus) {
    if (this.status === status) return;
    this.status = status;
    this.opts.onStatus(status);
  }

  loaded() {
    if (this.status === "loading") this.set("saved");
  }

  changed() {
    if (this.status === "loading" || this.closed) return;
    this.edits++;
    this.set("dirty");
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.saveNow();
    }, this.opts.delayMs);
  }

  // Starts a save of the current content (queued behind a running one).
  saveNow(): Promise<void> {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    this.pending = { content: this.opts.snapshot(), edits: this.edits };
    this.set("saving");
    if (!this.inFlight) this.inFlight = this.drain();
    return this.inFlight;
  }

  // Leaving the editor: when anything changed while it was open, the newest
  // content is written at once. Resolves when every write has ended.
  async close(): Promise<void> {
    if (this.closed) return this.inFlight ?? undefined;
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const done = this.edits > 0 ? this.saveNow() : this.inFlight;
    this.closed = true;
    await done;
  }

  private async drain(): Promise<void> {
    while (this.pending) {
      const job = this.pending;
      this.pending = null;
      try {
        await this.opts.write(job.content);
        this.savedEdits = Math.max(this.savedEdits, job.edits);
      } catch (e) {
        if (!this.closed) this.opts.onError(e);
        else if (!this.pending && job.edits === this.edits) this.opts.onLost?.(e, job.content);
        if (!this.pending) this.set("dirty");
        continue;
      }
      if (this.pending) continue;
      // Changes typed during the write keep the label "Unsaved" until their
      // own save (the timer is already running for them).
      this.set(this.savedEdits === this.edits ? "saved" : "dirty");
    }
    this.inFlight = null;
  }
}
