// For unit tests only: ends a running guided tour the way a student would.
import { fireEvent, waitFor } from "@testing-library/react";
import { expect } from "vitest";

// Presses Escape until the overlay is gone (it starts listening for keys a
// moment after its popover appears).
export async function closeTour() {
  await waitFor(() => expect(document.querySelector(".driver-popover")).not.toBeNull(), { timeout: 3000 });
  await waitFor(
    () => {
      if (document.body.classList.contains("driver-active")) fireEvent.keyUp(window, { key: "Escape" });
      expect(document.body.classList.contains("driver-active")).toBe(false);
    },
    { timeout: 3000 },
  );
}

export const tourTitle = () => document.querySelector(".driver-popover-title")?.textContent;
