import { afterEach, describe, expect, it, vi } from "vitest";
import { openPrintView, printPage } from "./print";

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("print view", () => {
  it("is the document on a page titled with its file name, 32 px margins", () => {
    expect(printPage("A<b>.tldoc", "<p>Body</p>")).toBe(
      '<!DOCTYPE html><html><head><meta charset="utf-8"><title>A&#60;b&#62;.tldoc</title><style>' +
        "body{font-family:Georgia,serif;max-width:816px;margin:32px auto;padding:0 24px;line-height:1.6}\n" +
        "table{border-collapse:collapse}td,th{border:1px solid #999;padding:6px 8px}img{max-width:100%}" +
        "</style></head><body><p>Body</p></body></html>",
    );
  });

  it("writes into a new window and prints it when one opens", () => {
    const written: string[] = [];
    const win = {
      document: { open: vi.fn(), write: (s: string) => written.push(s), close: vi.fn() },
      focus: vi.fn(),
      print: vi.fn(),
    };
    vi.spyOn(window, "open").mockReturnValue(win as unknown as Window);
    expect(openPrintView("Essay.tldoc", "<p>x</p>")).toBe("window");
    expect(written).toEqual([printPage("Essay.tldoc", "<p>x</p>")]);
    expect(win.document.close).toHaveBeenCalled();
    expect(win.print).toHaveBeenCalled();
  });

  it("prints from one hidden frame of the page when no window opens", () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    openPrintView("Essay.tldoc", "<p>one</p>");
    expect(openPrintView("Essay.tldoc", "<p>two</p>")).toBe("frame");
    const frames = document.querySelectorAll("iframe[data-print-frame]");
    expect(frames).toHaveLength(1);
    expect((frames[0] as HTMLIFrameElement).srcdoc).toBe(printPage("Essay.tldoc", "<p>two</p>"));
  });
});
