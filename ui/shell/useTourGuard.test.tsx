import { act, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ConfigProvider, useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { baseConfig, installFakeCore, type FakeCore } from "../lib/fakeCore";
import type { Config } from "../lib/types";
import { closeTour } from "./testTour";
import { useTourGuard } from "./useTourGuard";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

type Handle = { startTour: () => void; refresh: () => Promise<void>; config: Config | null; prepared: number };

function mount(over: Partial<Config>) {
  core = installFakeCore(baseConfig(over));
  const handle: Handle = { startTour: () => {}, refresh: async () => {}, config: null, prepared: 0 };
  function Harness() {
    const { config, refresh } = useConfig();
    const { startTour } = useTourGuard({ config, refresh, prepare: () => handle.prepared++, setTab: () => {} });
    Object.assign(handle, { startTour, refresh, config });
    return null;
  }
  const view = render(
    <ConfigProvider>
      <Harness />
    </ConfigProvider>,
  );
  return { handle, view };
}

const tours = () => core!.callsOf("patch_config").filter((a) => (a.patch as Config).tutorialComplete);
const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 600)));

describe("tour at the end of the wizard", () => {
  // The wizard stores setupComplete, re-reads the configuration and then
  // calls its finish; the re-read alone also makes the tour due.
  it.each([
    ["re-read before finish", true],
    ["finish before the re-read lands", false],
  ])("runs exactly one tour: %s", async (_, rereadFirst) => {
    const { handle } = mount({ setupComplete: false, tutorialComplete: false });
    await waitFor(() => expect(handle.config).not.toBeNull());
    await settle();
    expect(tours()).toHaveLength(0);

    await act(async () => {
      await CoreApi.patchConfig({ setupComplete: true });
      if (rereadFirst) {
        await handle.refresh();
        handle.startTour();
      } else {
        const reread = handle.refresh();
        handle.startTour();
        await reread;
      }
    });
    await closeTour();
    await waitFor(() => expect(tours()).toHaveLength(1), { timeout: 3000 });
    await settle();
    expect(tours()).toHaveLength(1);
    expect(handle.prepared).toBe(1);
    expect(handle.config?.tutorialComplete).toBe(true);
  });

  it("does not come back on the next start once it was seen", async () => {
    const first = mount({ setupComplete: true, tutorialComplete: false });
    await closeTour();
    await waitFor(() => expect(tours()).toHaveLength(1), { timeout: 3000 });
    first.view.unmount();

    // Same core, fresh interface: as after a restart.
    const again = render(
      <ConfigProvider>
        <TourProbe />
      </ConfigProvider>,
    );
    await settle();
    expect(tours()).toHaveLength(1);
    again.unmount();
  });
});

function TourProbe() {
  const { config, refresh } = useConfig();
  useTourGuard({ config, refresh, prepare: () => {}, setTab: () => {} });
  return null;
}
