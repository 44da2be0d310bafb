// Collects the licence of every npm package whose code or files end up in
// the build (main bundle and workers alike) and writes them to licences.json,
// which the About screen lists and the packaging turns into the shipped
// notices. A bundled package without a licence text stops the build.
import fs from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";

export interface LicenceEntry {
  name: string;
  version: string;
  license: string;
  // The package's licence file(s), and NOTICE files where it has them.
  text: string;
  kind: "npm" | "native";
  // Where it came from: the package's folder below ui/, or the text's file.
  source: string;
}

// A component compiled into the program that npm knows nothing about.
export interface NativeComponent {
  name: string;
  version: string;
  license: string;
  textFile: string;
}

const TEXT_FILE = /^(licen[cs]e|copying|notice|third[-_]party[-_]licen[cs]es)([-._].*)?$/i;

// "/x/node_modules/@scope/pkg/dist/a.js?query" -> "/x/node_modules/@scope/pkg"
export function packageRoot(id: string): string | null {
  const file = id.replace(/^\0/, "").replace(/[?#].*$/, "");
  const at = file.lastIndexOf("/node_modules/");
  if (at < 0) return null;
  const rest = file.slice(at + "/node_modules/".length).split("/");
  const depth = rest[0].startsWith("@") ? 2 : 1;
  if (rest.length < depth || !rest[depth - 1]) return null;
  return file.slice(0, at) + "/node_modules/" + rest.slice(0, depth).join("/");
}

function licenceOf(pkg: Record<string, unknown>): string {
  const l = pkg.license ?? pkg.licenses;
  if (typeof l === "string") return l;
  if (Array.isArray(l)) return l.map((x) => (typeof x === "string" ? x : (x as { type?: string }).type)).join(" OR ");
  if (l && typeof l === "object" && typeof (l as { type?: unknown }).type === "string") return (l as { type: string }).type;
  return "";
}

// A package that ships no licence file may have its text kept here, taken
// from the package itself (a README section, a source header).
const FALLBACK_DIR = new URL("./licence-texts/", import.meta.url).pathname;

function fallbackText(name: string, dir: string): string {
  const file = path.join(dir, name.replace(/^@/, "").replace(/\//g, "__") + ".txt");
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8").trim() : "";
}

// Some packages keep their licence as the last section of their README.
export function readmeLicence(root: string): string {
  const readme = fs.readdirSync(root).find((f) => /^readme(\.md|\.markdown|\.txt)?$/i.test(f));
  if (!readme) return "";
  const text = fs.readFileSync(path.join(root, readme), "utf8");
  const m = /^(?:#+\s*|)licen[cs]e\b[^\n]*\n(?:[-=]+\n)?([\s\S]*)$/im.exec(text);
  if (!m) return "";
  const body = m[1].split(/^#+\s|\n\S[^\n]*\n[-=]{3,}\n/m)[0].trim();
  // A pointer ("MIT, see LICENSE") is not the text.
  return /permission is hereby granted|redistribution and use/i.test(body) ? body : "";
}

export function readPackage(root: string, fallbackDir = FALLBACK_DIR): LicenceEntry {
  const at = root.indexOf("/node_modules/");
  const pkg = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8")) as Record<string, unknown>;
  const files = fs
    .readdirSync(root, { withFileTypes: true })
    .filter((d) => d.isFile() && TEXT_FILE.test(d.name))
    .map((d) => d.name)
    // The licence first, then notices.
    .sort((a, b) => Number(/^notice|^third/i.test(a)) - Number(/^notice|^third/i.test(b)) || a.localeCompare(b));
  const name = String(pkg.name ?? path.basename(root));
  const text =
    files
      .map((f) => fs.readFileSync(path.join(root, f), "utf8").trim())
      .filter((t) => t.length > 0)
      .join("\n\n") ||
    readmeLicence(root) ||
    fallbackText(name, fallbackDir);
  return {
    name,
    version: String(pkg.version ?? ""),
    license: licenceOf(pkg),
    text,
    kind: "npm",
    source: at >= 0 ? root.slice(at + 1) : root,
  };
}

export function readNative(c: NativeComponent): LicenceEntry {
  const text = fs.readFileSync(c.textFile, "utf8").trim();
  return { name: c.name, version: c.version, license: c.license, text, kind: "native", source: path.basename(c.textFile) };
}

// Every package root a bundle draws on: modules of its chunks and the files
// its assets came from (fonts, the PDF worker loaded by URL).
export function rootsOfBundle(bundle: Record<string, unknown>): Set<string> {
  const roots = new Set<string>();
  const add = (id: string) => {
    const r = packageRoot(id);
    if (r) roots.add(r);
  };
  for (const out of Object.values(bundle) as Array<Record<string, unknown>>) {
    if (out.type === "chunk") {
      for (const id of Object.keys((out.modules as Record<string, unknown>) ?? {})) add(id);
      if (typeof out.facadeModuleId === "string") add(out.facadeModuleId);
    } else {
      const names = (out.originalFileNames as string[] | undefined) ?? [];
      for (const n of names) add(path.isAbsolute(n) ? n : "/" + n);
    }
  }
  return roots;
}

function resolveDependency(from: string, dep: string): string | null {
  for (let dir = from; ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, "node_modules", dep);
    if (fs.existsSync(path.join(candidate, "package.json"))) return candidate;
    if (path.dirname(dir) === dir) return null;
  }
}

// Some packages are imported as their own pre-built browser bundle, which
// carries their dependencies inside: those count as bundled too.
export function withPrebuiltDependencies(roots: Set<string>, prebuilt: string[]): Set<string> {
  const out = new Set(roots);
  const queue = [...roots].filter((r) => prebuilt.some((p) => r.endsWith("/node_modules/" + p)));
  while (queue.length) {
    const root = queue.pop()!;
    const pkg = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8")) as { dependencies?: Record<string, string> };
    for (const dep of Object.keys(pkg.dependencies ?? {})) {
      const r = resolveDependency(root, dep);
      if (r && !out.has(r)) {
        out.add(r);
        queue.push(r);
      }
    }
  }
  return out;
}

// Shared by the main build and the worker builds Vite runs inside it: the
// workers are bundled before the main bundle is written.
export function licenceCollector(
  options: { native?: NativeComponent[]; fileName?: string; fallbackDir?: string; prebuilt?: string[] } = {},
) {
  const roots = new Set<string>();
  const fileName = options.fileName ?? "licences.json";
  const collect = (root: string, bundle: Record<string, unknown>) => {
    for (const r of rootsOfBundle(bundle)) {
      // Asset names are relative to the project's root.
      roots.add(r.startsWith("/node_modules/") ? path.join(root, r) : r);
    }
  };
  const worker = (): Plugin => {
    let root = process.cwd();
    return {
      name: "tallyleaf-licences-worker",
      apply: "build",
      configResolved(c) {
        root = c.root;
      },
      generateBundle(_o, bundle) {
        collect(root, bundle as unknown as Record<string, unknown>);
      },
    };
  };
  const main = (): Plugin => {
    let root = process.cwd();
    return {
      name: "tallyleaf-licences",
      apply: "build",
      configResolved(c) {
        root = c.root;
      },
      generateBundle(_o, bundle) {
        collect(root, bundle as unknown as Record<string, unknown>);
        const entries = new Map<string, LicenceEntry>();
        const missing: string[] = [];
        for (const r of withPrebuiltDependencies(roots, options.prebuilt ?? [])) {
          const e = readPackage(r, options.fallbackDir);
          if (!e.text) missing.push(`${e.name}@${e.version} (${r})`);
          entries.set(`${e.name}@${e.version}`, e);
        }
        if (missing.length) {
          this.error(`no licence text found for bundled package(s): ${missing.sort().join(", ")}`);
        }
        for (const n of options.native ?? []) {
          const e = readNative(n);
          if (!e.text) this.error(`no licence text for ${n.name} in ${n.textFile}`);
          entries.set(`${e.name}@${e.version}`, e);
        }
        const list = [...entries.values()].sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
        this.emitFile({ type: "asset", fileName, source: JSON.stringify(list) });
      },
    };
  };
  return { main, worker };
}
