// One workbook sheet as a table. Long sheets draw only the rows in view
// between two spacers, so the page never lays out the whole sheet at once.
// Cell text goes in as text, never as HTML.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Sheet } from "../lib/readers/sheetPack";
import { ROW_HEIGHT, rowWindow, WINDOW_FROM, windowCells } from "./sheetWindow";

export function SheetTable({ sheet }: { sheet: Sheet }) {
  const wrap = useRef<HTMLDivElement>(null);
  const firstRow = useRef<HTMLTableRowElement>(null);
  const frame = useRef(0);
  const total = sheet.count;
  const windowed = total > WINDOW_FROM;
  const [view, setView] = useState({ top: 0, height: 800 });
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT);

  const measure = () => {
    const el = wrap.current;
    if (el) setView({ top: el.scrollTop, height: el.clientHeight || 800 });
  };

  // A new sheet starts at its top.
  useLayoutEffect(() => {
    if (wrap.current) wrap.current.scrollTop = 0;
    measure();
  }, [sheet]);

  useEffect(() => {
    const el = wrap.current;
    if (!el || !windowed || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [windowed]);

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const onScroll = () => {
    if (!windowed || frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      measure();
    });
  };

  const { start, end } = windowed ? rowWindow(total, view.top, view.height, rowHeight) : { start: 0, end: total };
  const cells = useMemo(() => windowCells(sheet, sheet.merges, start, end), [sheet, start, end]);
  // Widths from every row's text, so the columns keep their width while the
  // rows in view change.
  const widths = useMemo(() => (windowed ? sheet.widths(3, 40) : null), [sheet, windowed]);

  // The spacers use the row pitch the page really drew.
  useLayoutEffect(() => {
    const h = firstRow.current?.getBoundingClientRect().height ?? 0;
    if (windowed && h > 0 && Math.abs(h - rowHeight) > 0.5) setRowHeight(h);
  });

  const columns = widths?.length ?? 1;
  const tableStyle = widths
    ? { width: `calc(${widths.reduce((a, b) => a + b, 0)}ch + ${widths.length * 21}px)` }
    : undefined;
  return (
    <div ref={wrap} className={windowed ? "docs-table-wrap is-windowed" : "docs-table-wrap"} role="tabpanel" onScroll={onScroll}>
      <table style={tableStyle}>
        {widths && (
          <colgroup>
            {widths.map((w, i) => (
              <col key={i} style={{ width: `calc(${w}ch + 21px)` }} />
            ))}
          </colgroup>
        )}
        <tbody>
          {start > 0 && (
            <tr className="docs-sheet-pad" aria-hidden="true">
              <td colSpan={columns} style={{ height: start * rowHeight }} />
            </tr>
          )}
          {cells.map((row, i) => (
            <tr key={start + i} ref={i === 0 ? firstRow : undefined}>
              {row.map((cell) => (
                <td
                  key={cell.c}
                  rowSpan={cell.rowSpan > 1 ? cell.rowSpan : undefined}
                  colSpan={cell.colSpan > 1 ? cell.colSpan : undefined}
                  title={windowed && cell.text.length > 40 ? cell.text : undefined}
                >
                  {cell.text}
                </td>
              ))}
            </tr>
          ))}
          {end < total && (
            <tr className="docs-sheet-pad" aria-hidden="true">
              <td colSpan={columns} style={{ height: (total - end) * rowHeight }} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
