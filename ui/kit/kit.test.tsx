import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { ConfirmDialog } from "./ConfirmDialog";
import { Dialog } from "./Dialog";
import { Menu, MenuButton } from "./Menu";
import { Meter } from "./Meter";
import { Tabs } from "./Tabs";
import { Toast, useToast } from "./Toast";

afterEach(cleanup);

const key = (k: string, shiftKey = false) => fireEvent.keyDown(document.activeElement ?? window, { key: k, shiftKey });

// An opener button and a dialog with two fields, a nested confirm on demand.
function Harness({ onClose = () => {} }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  const [confirm, setConfirm] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <Dialog
          title="Edit task"
          closeButton
          onClose={() => {
            onClose();
            setOpen(false);
          }}
          footer={<Button onClick={() => setConfirm(true)}>Delete</Button>}
        >
          <input aria-label="Task" />
          {confirm && (
            <ConfirmDialog title="Delete it?" confirmLabel="Delete" onConfirm={() => {}} onCancel={() => setConfirm(false)} />
          )}
        </Dialog>
      )}
    </>
  );
}

describe("Dialog", () => {
  it("is a named modal dialog that takes focus, keeps Tab inside and gives focus back", () => {
    render(<Harness />);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Edit task" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    const close = screen.getByRole("button", { name: "Close" });
    expect(document.activeElement).toBe(close);
    // Shift+Tab from the first stop wraps to the last, Tab from the last to the first.
    fireEvent.keyDown(close, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Delete" }));
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    key("Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("Escape closes only the topmost of two dialogs; a click on the backdrop closes, one in the panel does not", () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));
    key("Escape");
    expect(screen.queryByRole("dialog", { name: "Delete it?" })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    const dialog = screen.getByRole("dialog", { name: "Edit task" });
    fireEvent.click(dialog);
    // A text selection dragged out of the panel ends on the backdrop.
    fireEvent.mouseDown(dialog);
    fireEvent.click(dialog.parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("Menu", () => {
  it("focuses the first item, moves with the arrows past disabled items, and chooses with a click", () => {
    const chosen: string[] = [];
    const onClose = vi.fn();
    const item = (label: string, disabled = false) => ({ label, disabled, onSelect: () => chosen.push(label) });
    render(<Menu label="File" at={{ x: 10, y: 10 }} onClose={onClose} items={[item("Open"), "separator", item("Rename", true), item("Delete")]} />);
    expect(screen.getByRole("menu", { name: "File" })).toBeTruthy();
    const focused = () => document.activeElement?.textContent;
    expect(focused()).toBe("Open");
    const cases: Array<[string, string]> = [
      ["ArrowDown", "Delete"],
      ["ArrowDown", "Open"],
      ["ArrowUp", "Delete"],
      ["Home", "Open"],
      ["End", "Delete"],
    ];
    for (const [k, want] of cases) {
      key(k);
      expect(focused(), k).toBe(want);
    }
    fireEvent.click(document.activeElement!);
    expect(chosen).toEqual(["Delete"]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(["Escape", "Tab"])("%s closes without choosing", (k) => {
    const onSelect = vi.fn();
    const onClose = vi.fn();
    render(<Menu at={{ x: 0, y: 0 }} onClose={onClose} items={[{ label: "Open", onSelect }]} />);
    key(k);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onSelect).not.toHaveBeenCalled();
  });
});

describe("Tabs", () => {
  function Row({ onClose }: { onClose?: (id: string) => void }) {
    const [sel, setSel] = useState("a");
    const items = ["a", "b", "c"].map((id) => ({ id, label: id.toUpperCase() }));
    return (
      <Tabs label="Shells" items={items} selected={sel} onSelect={setSel} onClose={onClose} closeLabel={(t) => "Close " + t.id} />
    );
  }

  it("selects with the arrow keys, wrapping, and keeps only the selected tab in the Tab order", () => {
    render(<Row />);
    const tabs = () => screen.getAllByRole("tab");
    tabs()[0].focus();
    const cases: Array<[string, string]> = [
      ["ArrowRight", "B"],
      ["ArrowRight", "C"],
      ["ArrowRight", "A"],
      ["ArrowLeft", "C"],
      ["Home", "A"],
      ["End", "C"],
    ];
    for (const [k, want] of cases) {
      key(k);
      const selected = tabs().filter((t) => t.getAttribute("aria-selected") === "true");
      expect(selected.map((t) => t.textContent), k).toEqual([want]);
      expect(document.activeElement).toBe(selected[0]);
      expect(tabs().map((t) => t.tabIndex)).toEqual(tabs().map((t) => (t === selected[0] ? 0 : -1)));
    }
    // The list holds tabs only; close buttons sit outside it.
    expect(screen.getByRole("tablist", { name: "Shells" }).querySelectorAll(":scope > :not([role=tab])")).toHaveLength(0);
  });

  it("Delete and the close button close a tab", () => {
    const onClose = vi.fn();
    render(<Row onClose={onClose} />);
    screen.getAllByRole("tab")[0].focus();
    key("Delete");
    fireEvent.click(screen.getByRole("button", { name: "Close c" }));
    expect(onClose.mock.calls).toEqual([["a"], ["c"]]);
  });
});

describe("MenuButton", () => {
  it("opens on a press and closes on the next one", () => {
    render(
      <MenuButton label="Export" items={[{ label: "Word (.docx)", onSelect: () => {} }]}>
        Export
      </MenuButton>,
    );
    const button = screen.getByRole("button", { name: "Export" });
    const press = () => {
      fireEvent.mouseDown(button);
      fireEvent.click(button);
    };
    press();
    expect(screen.getByRole("menu", { name: "Export" })).toBeTruthy();
    press();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button.getAttribute("aria-expanded")).toBe("false");
    press();
    expect(screen.getByRole("menu")).toBeTruthy();
    // A press elsewhere still closes it.
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("Toast and Meter", () => {
  it("hides at once on a click anywhere on the strip, its action included", () => {
    const opened = vi.fn();
    function T() {
      const api = useToast(3000);
      return (
        <>
          <button onClick={() => api.show("Exported Deck.pptx")}>show</button>
          <Toast message={api.message} onDismiss={api.clear} action={{ label: "Open", onClick: opened }} />
        </>
      );
    }
    render(<T />);
    const region = screen.getByRole("status");
    fireEvent.click(screen.getByRole("button", { name: "show" }));
    fireEvent.click(region.querySelector(".toast")!);
    expect(region.textContent).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "show" }));
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(opened).toHaveBeenCalledTimes(1);
    expect(region.textContent).toBe("");
  });

  it("shows a message in a live region and hides it a set time after the last one", () => {
    vi.useFakeTimers();
    try {
      let api!: ReturnType<typeof useToast>;
      function T() {
        api = useToast(3000);
        return <Toast message={api.message} onDismiss={api.clear} action={{ label: "Open", onClick: () => {} }} />;
      }
      render(<T />);
      const region = screen.getByRole("status");
      act(() => api.show("Exported Essay.html"));
      expect(region.textContent).toContain("Exported Essay.html");
      expect(screen.getByRole("button", { name: "Open" })).toBeTruthy();
      act(() => vi.advanceTimersByTime(2000));
      act(() => api.show("Exported Deck.pptx"));
      act(() => vi.advanceTimersByTime(2500));
      expect(region.textContent).toContain("Deck.pptx");
      act(() => vi.advanceTimersByTime(600));
      expect(region.textContent).toBe("");
      expect(screen.getByRole("status")).toBe(region);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [3, 5, "3", "60%"],
    [7, 5, "5", "100%"],
    [-1, 5, "0", "0%"],
    [0, 0, "0", "0%"],
  ])("meter %i of %i reports %s and fills %s", (value, max, now, width) => {
    render(<Meter label="Tasks done" value={value} max={max} />);
    const bar = screen.getByRole("progressbar", { name: "Tasks done" });
    expect(bar.getAttribute("aria-valuenow")).toBe(now);
    expect((bar.firstChild as HTMLElement).style.width).toBe(width);
  });
});
