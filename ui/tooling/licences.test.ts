// @vitest-environment node
// The licence step over a real Rollup build of a small package tree.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { rollup } from "rollup";
import { afterEach, describe, expect, it } from "vitest";
import { licenceCollector, packageRoot, type LicenceEntry } from "./licences";

const MIT = "Permission is hereby granted, free of charge, to any person obtaining a copy";

let dir = "";
afterEach(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
  dir = "";
});

type Files = Record<string, string>;
function pkg(name: string, files: Files, extra: Record<string, unknown> = {}): Files {
  const out: Files = {
    [`node_modules/${name}/package.json`]: JSON.stringify({ name, version: "1.2.3", license: "MIT", main: "index.js", ...extra }),
  };
  for (const [f, text] of Object.entries(files)) out[`node_modules/${name}/${f}`] = text;
  return out;
}

function tree(files: Files) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "tl-licences-"));
  for (const [f, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true });
    fs.writeFileSync(path.join(dir, f), text);
  }
  return dir;
}

// Resolves bare imports to node_modules/<name>/index.js, as Vite would.
const resolveBare = (root: string) => ({
  name: "bare",
  resolveId(source: string) {
    if (source.startsWith(".") || path.isAbsolute(source)) return null;
    return path.join(root, "node_modules", source, "index.js");
  },
});

async function build(root: string, entry: string, options: Parameters<typeof licenceCollector>[0] = {}) {
  const collector = licenceCollector({ fallbackDir: path.join(root, "texts"), ...options });
  const plugin = collector.main() as unknown as { configResolved: (c: { root: string }) => void };
  plugin.configResolved({ root });
  const bundle = await rollup({ input: path.join(root, entry), plugins: [resolveBare(root), plugin as never] });
  const { output } = await bundle.generate({ format: "es" });
  const asset = output.find((o) => o.fileName === "licences.json");
  if (!asset || asset.type !== "asset") throw new Error("no licences.json");
  return JSON.parse(String(asset.source)) as LicenceEntry[];
}

describe("licence collection", () => {
  it("names the package of a module id", () => {
    const cases: Array<[string, string | null]> = [
      ["/u/node_modules/react/index.js", "/u/node_modules/react"],
      ["/u/node_modules/@tiptap/pm/dist/state/index.js?commonjs-proxy", "/u/node_modules/@tiptap/pm"],
      ["\0/u/node_modules/axios/node_modules/debug/src/index.js", "/u/node_modules/axios/node_modules/debug"],
      ["/u/lib/readers/pdf.ts", null],
      ["\0commonjsHelpers.js", null],
    ];
    for (const [id, root] of cases) expect(packageRoot(id), id).toBe(root);
  });

  it("lists only what the bundle holds, with each package's licence file, notice and README licence", async () => {
    const root = tree({
      "main.js": 'import a from "with-file"; import b from "readme-only"; export default a + b;',
      ...pkg("with-file", { "index.js": "export default 1;", "LICENSE.md": `Copyright (c) 2020 A\n\n${MIT}`, NOTICE: "A notice" }, { license: "Apache-2.0" }),
      ...pkg("readme-only", {
        "index.js": "export default 2;",
        "README.md": `# readme-only\n\nUse it.\n\n## License\n\nCopyright 2019 B.\n\n${MIT}\n`,
      }),
      ...pkg("not-imported", { "index.js": "export default 3;" }),
    });
    const list = await build(root, "main.js");
    expect(list.map((e) => [e.name, e.version, e.license])).toEqual([
      ["readme-only", "1.2.3", "MIT"],
      ["with-file", "1.2.3", "Apache-2.0"],
    ]);
    expect(list[1].text).toMatch(/^Copyright \(c\) 2020 A[\s\S]*A notice$/);
    expect(list[0].text).toContain("Copyright 2019 B.");
    expect(list[0].text).not.toContain("Use it.");
  });

  it("stops the build on a bundled package without a licence text, unless one is kept for it", async () => {
    const files = {
      "main.js": 'import a from "bare-pkg"; export default a;',
      ...pkg("bare-pkg", { "index.js": "export default 1;", "README.md": "# bare-pkg\n\n## License\n\nMIT\n" }),
    };
    await expect(build(tree(files), "main.js")).rejects.toThrow(/no licence text found for bundled package\(s\): bare-pkg@1\.2\.3/);
    const root = tree({ ...files, "texts/bare-pkg.txt": `Copyright 2001 C\n\n${MIT}` });
    expect((await build(root, "main.js"))[0].text).toContain("Copyright 2001 C");
  });

  it("adds the dependencies of a pre-built bundle and the native components", async () => {
    const root = tree({
      "main.js": 'import a from "prebuilt"; export default a;',
      "json.txt": `Copyright 2013 N\n\n${MIT}`,
      ...pkg("prebuilt", { "index.js": "export default 1;", LICENSE: MIT }, { dependencies: { inner: "^1" } }),
      ...pkg("inner", { "index.js": "", LICENSE: MIT }, { dependencies: { deeper: "^1" } }),
      ...pkg("deeper", { "index.js": "", "LICENCE.txt": MIT }),
    });
    const native = [{ name: "nlohmann/json", version: "3.11.2", license: "MIT", textFile: path.join(root, "json.txt") }];
    const list = await build(root, "main.js", { prebuilt: ["prebuilt"], native });
    expect(list.map((e) => `${e.name} ${e.kind}`)).toEqual(["deeper npm", "inner npm", "nlohmann/json native", "prebuilt npm"]);
  });
});
