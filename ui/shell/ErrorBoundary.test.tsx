import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Deck({ slides }: { slides: Array<{ elements?: string[] }> }) {
  // What a deck without `elements` used to do to the whole window.
  return <p>{slides.map((s) => s.elements!.join()).join()}</p>;
}

function Window() {
  const [open, setOpen] = useState<string | null>("Essay.tlslides");
  const [opened, setOpened] = useState(0);
  return (
    <>
      <nav>
        <button type="button" onClick={() => setOpen("Other.tlslides")}>
          Other
        </button>
        <span>opened externally {opened}</span>
      </nav>
      {open && (
        <ErrorBoundary what={open} resetKey={open} onBack={() => setOpen(null)} onOpenExternally={() => setOpened((n) => n + 1)}>
          <Deck slides={open === "Essay.tlslides" ? [{}] : [{ elements: ["fine"] }]} />
        </ErrorBoundary>
      )}
    </>
  );
}

describe("ErrorBoundary", () => {
  it("shows what failed in place, logs it, and leaves the rest of the window working", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Window />);
    expect(screen.getByRole("alert").textContent).toMatch(/^Couldn't show Essay\.tlslides: .*undefined/);
    expect(logged.mock.calls.some((c) => String(c[0]).startsWith("Couldn't show Essay.tlslides"))).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Open externally" }));
    expect(screen.getByText("opened externally 1")).toBeTruthy();
    // Another file shows normally once chosen.
    fireEvent.click(screen.getByRole("button", { name: "Other" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("fine")).toBeTruthy();
  });

  it("Back leaves the failed view", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Window />);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: "Other" })).toBeTruthy();
  });
});
