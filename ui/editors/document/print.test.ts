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
    expect(openPrintView("Essay.tldoc", "<p>x</p>")).toBe(true);
    expect(written).toEqual([printPage("Essay.tldoc", "<p>x</p>")]);
    expect(win.document.close).toHaveBeenCalled();
    expect(win.print).toHaveBeenCalled();
  });

  it("asks the program to print the window by a message instead of window.print", () => {
    const postMessage = vi.fn();
    const win = {
      document: { open: vi.fn(), write: vi.fn(), close: vi.fn() },
      focus: vi.fn(),
      print: vi.fn(),
      webkit: { messageHandlers: { tallyleafPrint: { postMessage } } },
    };
    vi.spyOn(window, "open").mockReturnValue(win as unknown as Window);
    expect(openPrintView("Essay.tldoc", "<p>x</p>")).toBe(true);
    expect(postMessage.mock.calls).toEqual([["Essay.tldoc"]]);
    expect(win.print).not.toHaveBeenCalled();
  });

  it("stops when no window opens, without printing or writing over this page", () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    const print = vi.spyOn(window, "print").mockImplementation(() => {});
    const write = vi.spyOn(document, "write");
    const open = vi.spyOn(document, "open");
    expect(openPrintView("Essay.tldoc", "<p>one</p>")).toBe(false);
    expect(print).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
    expect(open).not.toHaveBeenCalled();
  });
});
