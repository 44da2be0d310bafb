import { act, fireEvent, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { packSheet, unpackSheet } from "../lib/readers/sheetPack";
import { SheetTable } from "./SheetTable";

const sheet = (rows: string[][]) => unpackSheet(packSheet({ name: "S", rows, merges: [], html: "", csv: "" }));

describe("SheetTable", () => {
  it("draws a long sheet's rows in view only, keeps its full height in spacers, and moves with the scroll", async () => {
    const rows = Array.from({ length: 8000 }, (_, i) => [`Student ${i}`, "<img src=x onerror=alert(1)>"]);
    const { container } = render(<SheetTable sheet={sheet(rows)} />);
    const wrap = container.querySelector(".docs-table-wrap") as HTMLDivElement;
    const drawn = () => [...wrap.querySelectorAll("tr:not(.docs-sheet-pad)")].map((r) => r.firstElementChild!.textContent);
    expect(drawn().length).toBeLessThan(200);
    expect(drawn()[0]).toBe("Student 0");
    expect(wrap.querySelector("img")).toBeNull();
    expect(wrap.querySelector("td:nth-child(2)")!.textContent).toBe("<img src=x onerror=alert(1)>");
    const pads = () => [...wrap.querySelectorAll(".docs-sheet-pad td")].map((td) => parseFloat((td as HTMLElement).style.height));
    expect(pads()[0] + drawn().length * 26).toBe(8000 * 26);

    wrap.scrollTop = 26 * 5000;
    await act(async () => {
      fireEvent.scroll(wrap);
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    });
    expect(drawn()).toContain("Student 5000");
    expect(drawn()).not.toContain("Student 0");
    const [top, bottom] = pads();
    expect(top + drawn().length * 26 + bottom).toBe(8000 * 26);
  });

  it("draws a short sheet whole, with no spacers", () => {
    const { container } = render(<SheetTable sheet={sheet([["Week", "Hours"], ["1", "4"], ["2", "6"]])} />);
    expect(container.querySelectorAll("tr").length).toBe(3);
    expect(container.querySelector(".is-windowed")).toBeNull();
  });
});
