// When the strip's thumbnails get drawn: each once it comes near the strip's
// visible part, and at most a few in one animation frame, so that opening a
// long deck or scrolling its strip fast never spends a whole frame drawing
// slides. A thumbnail that leaves the view before its turn waits until it
// comes back. One observer serves the whole strip.

export interface ThumbSchedulerOptions {
  // Thumbnails drawn in one frame at most.
  perFrame: number;
  // How far beyond the visible part a thumbnail counts as near.
  margin?: string;
  frame?: (run: () => void) => unknown;
  // Wraps one frame's draws (the strip renders them together).
  batch?: (draws: () => void) => void;
  observer?: typeof IntersectionObserver;
}

export class ThumbScheduler {
  private readonly perFrame: number;
  private readonly frame: (run: () => void) => unknown;
  private readonly batch: (draws: () => void) => void;
  private readonly io: IntersectionObserver | null;
  private readonly draws = new Map<Element, () => void>();
  // Near the view and not drawn yet, in the order they came near.
  private readonly waiting = new Set<Element>();
  private scheduled = false;
  private closed = false;

  constructor(root: Element | null, opts: ThumbSchedulerOptions) {
    this.perFrame = Math.max(1, opts.perFrame);
    this.frame = opts.frame ?? ((run) => requestAnimationFrame(run));
    this.batch = opts.batch ?? ((draws) => draws());
    const IO = opts.observer ?? (typeof IntersectionObserver === "undefined" ? null : IntersectionObserver);
    this.io = IO ? new IO((entries) => this.seen(entries), { root, rootMargin: opts.margin ?? "300px 0px" }) : null;
  }

  // `draw` runs once, in a frame after `el` first comes near the view (at
  // once where nothing can observe the view). Answers the undo.
  watch(el: Element, draw: () => void): () => void {
    if (!this.io) {
      draw();
      return () => {};
    }
    this.draws.set(el, draw);
    this.io.observe(el);
    return () => this.forget(el);
  }

  close() {
    this.closed = true;
    this.io?.disconnect();
    this.draws.clear();
    this.waiting.clear();
  }

  private forget(el: Element) {
    this.io?.unobserve(el);
    this.draws.delete(el);
    this.waiting.delete(el);
  }

  private seen(entries: IntersectionObserverEntry[]) {
    for (const e of entries) {
      if (!this.draws.has(e.target)) continue;
      if (e.isIntersecting) this.waiting.add(e.target);
      else this.waiting.delete(e.target);
    }
    this.schedule();
  }

  private schedule() {
    if (this.scheduled || this.closed || this.waiting.size === 0) return;
    this.scheduled = true;
    this.frame(() => this.run());
  }

  private run() {
    this.scheduled = false;
    if (this.closed) return;
    const now: Array<() => void> = [];
    for (const el of this.waiting) {
      if (now.length >= this.perFrame) break;
      const draw = this.draws.get(el);
      this.forget(el);
      if (draw) now.push(draw);
    }
    if (now.length) this.batch(() => now.forEach((d) => d()));
    this.schedule();
  }
}
