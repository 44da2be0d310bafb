import { afterEach, describe, expect, it, vi } from "vitest";
import { installHandlers, type FakeCore } from "../fakeCore";
import { readWorkspaceBytes, streamWorkspaceFile } from "./bytes";

const text = (buf: ArrayBuffer) => new TextDecoder().decode(buf);

describe("readWorkspaceBytes", () => {
  let core: FakeCore | undefined;
  afterEach(() => {
    core?.uninstall();
    vi.unstubAllGlobals();
  });

  it.each([
    ["the asset protocol answers", async () => new Response("from the asset protocol"), "from the asset protocol", 0],
    ["the asset protocol refuses", async () => new Response("forbidden", { status: 403 }), "from the bridge", 1],
    [
      "the fetch fails",
      async () => {
        throw new TypeError("Load failed");
      },
      "from the bridge",
      1,
    ],
  ])("%s", async (_, fetcher, want, bridgeCalls) => {
    core = installHandlers({ read_file_base64: () => btoa("from the bridge") });
    const fetchMock = vi.fn<(url: string) => Promise<Response>>(fetcher);
    vi.stubGlobal("fetch", fetchMock);
    expect(text(await readWorkspaceBytes("/home/sam/W/", "Maths/50% off.docx"))).toBe(want);
    expect(fetchMock.mock.calls[0][0]).toBe("tallyleaf-asset://localhost/home/sam/W/Maths/50%25%20off.docx");
    expect(core.callsOf("read_file_base64")).toEqual(bridgeCalls ? [{ relPath: "Maths/50% off.docx" }] : []);
  });

  it.each([
    ["the asset protocol answers", async () => new Response("from the asset protocol"), "stream"],
    ["the asset protocol refuses", async () => new Response("forbidden", { status: 403 }), "base64"],
  ])("streams the file to a reader when %s", async (_, fetcher, kind) => {
    core = installHandlers({ read_file_base64: () => btoa("from the bridge") });
    vi.stubGlobal("fetch", vi.fn(fetcher));
    const body = await streamWorkspaceFile("/home/sam/W", "log.xlsx");
    if (kind === "base64") expect(body).toBe(btoa("from the bridge"));
    else expect(await new Response(body as ReadableStream<Uint8Array>).text()).toBe("from the asset protocol");
  });

  it("gives the bridge's error when neither route can read the file", async () => {
    core = installHandlers({
      read_file_base64: () => {
        throw new Error("No such file or directory");
      },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response("not found", { status: 404 })));
    await expect(readWorkspaceBytes("/home/sam/W", "gone.pdf")).rejects.toBe("No such file or directory");
  });
});
