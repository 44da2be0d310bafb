import type { TabId } from "../shell/pageTypes";

// Runs the guided tour; resolves when it is taken down, however that happens.
// The overlay library is fetched only when a tour first starts.
export async function runTour({ setTab }: { setTab: (tab: TabId) => void }): Promise<void> {
  const { startTour } = await import("./tour");
  await startTour(setTab);
}
