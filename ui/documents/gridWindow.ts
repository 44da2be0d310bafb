// Which tiles of a large folder to draw: the rows in view and a margin,
// with the rest of the grid's height kept as padding, so opening a folder of
// thousands of files lays out a few dozen tiles, not all of them.
import { useLayoutEffect, useState, type RefObject } from "react";

// Folders up to this many files are drawn whole.
export const GRID_WINDOW_FROM = 300;

// The file grid's own measures (documents.css): square tiles at least this
// wide, this far apart.
const TILE_MIN = 110;
const GAP = 10;
const OVERSCAN_ROWS = 2;

export interface GridWindow {
  first: number; // first tile drawn
  last: number; // one past the last tile drawn
  before: number; // padding above the drawn rows, px
  after: number; // padding below them, px
}

// The tiles of a grid `width` px wide to draw while the band [top,
// top + height) of it (px from its top edge) is in view.
export function gridWindow(count: number, width: number, top: number, height: number): GridWindow {
  const columns = Math.max(1, Math.floor((width + GAP) / (TILE_MIN + GAP)));
  const pitch = Math.max(1, (width - GAP * (columns - 1)) / columns) + GAP;
  const rows = Math.ceil(count / columns);
  const firstRow = Math.min(rows, Math.max(0, Math.floor(top / pitch) - OVERSCAN_ROWS));
  const endRow = Math.min(rows, Math.max(firstRow, Math.ceil((top + Math.max(0, height)) / pitch) + OVERSCAN_ROWS));
  return {
    first: firstRow * columns,
    last: Math.min(count, endRow * columns),
    before: firstRow * pitch,
    after: (rows - endRow) * pitch,
  };
}

// The window of the grid in `grid` as `scroller` shows it, for the folder
// `folder`; null for a folder small enough to draw whole. `moved` turns true
// once the window has left the folder's top: tiles that come into view after
// that appear without the staggered fade meant for opening the folder.
export function useGridWindow(
  scroller: RefObject<HTMLElement | null>,
  grid: RefObject<HTMLElement | null>,
  count: number,
  folder: string,
): (GridWindow & { moved: boolean }) | null {
  const windowed = count > GRID_WINDOW_FROM;
  // Before the first measure: a window as tall and wide as a typical one.
  const [view, setView] = useState({ width: 1000, top: 0, height: 900, moved: false, folder });
  if (view.folder !== folder) setView({ ...view, top: 0, moved: false, folder });

  useLayoutEffect(() => {
    const box = scroller.current;
    const el = grid.current;
    if (!windowed || !box || !el) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const top = box.getBoundingClientRect().top - el.getBoundingClientRect().top;
      const next = { width: el.clientWidth || 1000, top, height: box.clientHeight || 900 };
      setView((v) =>
        v.width === next.width && v.top === next.top && v.height === next.height
          ? v
          : { ...v, ...next, moved: v.moved || next.top > 0 },
      );
    };
    const later = () => (frame ||= requestAnimationFrame(measure));
    measure();
    box.addEventListener("scroll", later, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(later);
    resized?.observe(box);
    resized?.observe(el);
    return () => {
      cancelAnimationFrame(frame);
      box.removeEventListener("scroll", later);
      resized?.disconnect();
    };
  }, [scroller, grid, windowed, folder]);

  if (!windowed) return null;
  return { ...gridWindow(count, view.width, view.top, view.height), moved: view.moved };
}
