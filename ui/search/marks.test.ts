import { describe, expect, it } from "vitest";
import { markSegments } from "./marks";
import { groupHits, placeLabel } from "./results";

const marked = (snippet: string, query: string) =>
  markSegments(snippet, query)
    .filter((s) => s.marked)
    .map((s) => s.text);

describe("marking the matched words of a snippet", () => {
  it.each([
    // query, snippet, marked words
    ["cafe", "Ordered a Café au lait", ["Café"]],
    ["CAFÉ au", "café au lait, autumn", ["café", "au", "autumn"]],
    ["cell ", "cells and a cell wall", ["cell"]],
    ["cell", "cells and a cell wall", ["cells", "cell"]],
    ['"krebs cycle"', "the Krebs cycle; cycles", ["Krebs", "cycle"]],
    ["<b>x</b>", "<b>bold</b> and b", ["b", "b", "b"]],
    ["", "nothing to mark", []],
  ])("%j in %j", (query, snippet, words) => {
    expect(marked(snippet, query)).toEqual(words);
  });

  it("keeps every character of the snippet, in order", () => {
    const snippet = "…<script>alert(1)</script> Über straße 12…";
    expect(markSegments(snippet, "uber stra").map((s) => s.text).join("")).toBe(snippet);
  });
});

describe("grouping hits by file", () => {
  it("keeps the order of each file's best hit and names pages and slides", () => {
    const hits = [
      { rel_path: "a.pdf", page: 7, snippet: "x" },
      { rel_path: "n.md", snippet: "y" },
      { rel_path: "a.pdf", page: 2, snippet: "z" },
      { rel_path: "Talk.tlslides", page: 3, snippet: "w" },
    ];
    expect(groupHits(hits).map((g) => [g.relPath, g.hits.map(placeLabel)])).toEqual([
      ["a.pdf", ["Page 7", "Page 2"]],
      ["n.md", [null]],
      ["Talk.tlslides", ["Slide 3"]],
    ]);
  });
});
