// The software centres' release notes (AppStream metainfo) say what the
// program's own what's-new notes say for this version.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import pkg from "../package.json";
import { whatsNew } from "./whatsNewNotes";

describe("metainfo release notes", () => {
  it("match the what's-new notes of the current version", () => {
    const xml = fs.readFileSync(path.join(process.cwd(), "../packaging/app.tallyleaf.desktop.metainfo.xml"), "utf8");
    const doc = new DOMParser().parseFromString(xml, "application/xml");
    const release = doc.querySelector('release[version="@PROJECT_VERSION@"]');
    expect(release).not.toBeNull();
    const entry = whatsNew[pkg.version];
    expect(entry).toBeTruthy();
    expect(release!.querySelector("description > p")!.textContent).toBe(entry.headline);
    const items = [...release!.querySelectorAll("description li")].map((li) => li.textContent);
    expect(items).toEqual(entry.items.map((i) => `${i.title}: ${i.body}`));
  });
});
