#!/usr/bin/env node
// Turns the interface build's licences.json into the notices shipped with the
// packages: a plain-text THIRD-PARTY-NOTICES and the machine-readable Debian
// copyright file (the product's own paragraphs first, then one per bundled
// component with its full licence text).
//   write-notices.mjs <licences.json> <copyright head> <copyright out> <notices out>
import fs from "node:fs";

const [licencesFile, headFile, copyrightOut, noticesOut] = process.argv.slice(2);
if (!noticesOut) {
  console.error("usage: write-notices.mjs <licences.json> <copyright head> <copyright out> <notices out>");
  process.exit(2);
}
const entries = JSON.parse(fs.readFileSync(licencesFile, "utf8"));
if (!Array.isArray(entries) || entries.length === 0) {
  console.error(`${licencesFile}: no components listed`);
  process.exit(1);
}
for (const e of entries) {
  if (!e.text || !e.text.trim()) {
    console.error(`${licencesFile}: ${e.name} ${e.version} has no licence text`);
    process.exit(1);
  }
}

// SPDX expression -> Debian's short-name syntax ("MIT or Apache-2.0").
function debianLicence(spdx) {
  const s = String(spdx || "").replace(/[()]/g, "").replace(/\s+OR\s+/g, " or ").replace(/\s+AND\s+/g, " and ").trim();
  return s || "other";
}

function copyrightLines(e) {
  const seen = new Set();
  for (const line of e.text.split("\n")) {
    const m = /^\s*(?:[*#/]+\s*)?(copyright\s*(?:\(c\)|©)?\s*[0-9][^\n]*)$/i.exec(line);
    if (m) seen.add(m[1].replace(/^copyright\s*(?:\(c\)|©)?\s*/i, "").trim());
  }
  return seen.size ? [...seen] : [`the ${e.name} authors`];
}

// A DEP-5 field's continuation lines: indented, empty lines as " .".
function block(text) {
  return text
    .replace(/\r\n?/g, "\n")
    .split("\n")
    .map((l) => (l.trim() ? " " + l.replace(/\t/g, "    ").trimEnd() : " ."))
    .join("\n");
}

// Debian keeps these licences in /usr/share/common-licenses and wants the
// copyright file to point there rather than repeat them (lintian errors);
// the full text stays in THIRD-PARTY-NOTICES.txt beside it.
const COMMON = [
  { file: "Apache-2.0", full: /Apache License\s+Version 2\.0, January 2004[\s\S]*TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION/ },
  { file: "GPL-3", full: /GNU GENERAL PUBLIC LICENSE\s+Version 3[\s\S]*TERMS AND CONDITIONS/ },
  { file: "GPL-2", full: /GNU GENERAL PUBLIC LICENSE\s+Version 2[\s\S]*TERMS AND CONDITIONS/ },
  { file: "LGPL-3", full: /GNU LESSER GENERAL PUBLIC LICENSE\s+Version 3/ },
  { file: "LGPL-2.1", full: /GNU LESSER GENERAL PUBLIC LICENSE\s+Version 2\.1[\s\S]*TERMS AND CONDITIONS/ },
];
export const NOTICES_POINTER = "Its full licence text, with any NOTICE file, is in THIRD-PARTY-NOTICES.txt beside this file.";

function copyrightBody(e) {
  const common = COMMON.filter((c) => c.full.test(e.text));
  if (!common.length) return `${e.name} ${e.version}\n\n${e.text.trim()}`;
  const where = common.map((c) => `/usr/share/common-licenses/${c.file}`).join(" and ");
  return `${e.name} ${e.version}\n\n${NOTICES_POINTER}\nOn Debian systems the licence is also in ${where}.`;
}

const paragraphs = entries.map((e) => {
  const files = e.kind === "native" ? `native/${e.name.replace(/[^A-Za-z0-9._-]/g, "-")}/*` : `ui/${e.source}/*`;
  const [first, ...more] = copyrightLines(e);
  return [
    `Files: ${files}`,
    `Copyright: ${first}${more.map((m) => "\n " + m).join("")}`,
    `License: ${debianLicence(e.license)}`,
    block(copyrightBody(e)),
    `Comment: ${e.kind === "native" ? "compiled into the program" : "bundled in the interface built into the program"}`,
  ].join("\n");
});
const head = fs.readFileSync(headFile, "utf8").trimEnd();
fs.writeFileSync(copyrightOut, head + "\n\n" + paragraphs.join("\n\n") + "\n");

const rule = "-".repeat(72);
const notices = [
  "Tallyleaf includes the following third-party components. Each is listed",
  "with its version, its licence and the licence's full text.",
  "",
  ...entries.map((e) => `${rule}\n${e.name} ${e.version}\nLicence: ${e.license}\n\n${e.text.trim()}\n`),
].join("\n");
fs.writeFileSync(noticesOut, notices);
