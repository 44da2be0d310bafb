// Text out of real files of every kind the index reads, made in the test
// (LibreOffice headless for the office files and PDFs), and the hostile
// ones: each is refused with its reason within the caps.
#include "search/extract.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/search/office_fixtures.h"

namespace tl::search {
namespace {

using tl::testing::office_fixtures;
using tl::testing::read_file;
using tl::testing::TempDir;
using tl::testing::write_file;

// Checks extraction from file to text: the helper takes the kind from the name, reads the whole
// file and passes both to extract_text with a budget, the default one unless a test sets tighter
// caps. A success is a list of units, each with a body and, for paged files, a page number, which
// pages_with reduces to the pages holding a word. Files that should work are checked through words
// and pages, those that should not through the exact reason. LibreOffice fixtures come from
// office_fixtures, the others are written into a TempDir.
Result<std::vector<TextUnit>> extract_path(const std::filesystem::path& file, Budget budget = {}) {
  return extract_text(kind_of(file.string()), read_file(file), budget);
}

// The pages (0 for a file without pages) whose text holds `word`.
std::vector<int> pages_with(const std::vector<TextUnit>& units, const std::string& word) {
  std::vector<int> out;
  // A unit is listed once however often it holds the word, and no match gives an empty list. An
  // expected {7} therefore also says that no other page has the word.
  for (const auto& u : units)
    if (u.body.find(word) != std::string::npos) out.push_back(u.page.value_or(0));
  return out;
}

TEST(SearchExtract, KindComesFromTheExtension) {
  // Case does not matter, and the dot has to belong to the file name and not begin it: ".bashrc"
  // has no extension, and in "Year.2/notes" the dot is the folder's.
  struct Case {
    const char* path;
    FileKind kind;
  } cases[] = {{"a/Notes.MD", FileKind::Text},  {"main.cpp", FileKind::Text},   {"Essay.tldoc", FileKind::Doc},
               {"x.tlslides", FileKind::Deck},  {"g.tlgraph", FileKind::Graph}, {"r.DOCX", FileKind::Docx},
               {"d.pptx", FileKind::Pptx},      {"m.xlsx", FileKind::Xlsx},     {"Reading.Pdf", FileKind::Pdf},
               {"photo.png", FileKind::None},   {"Makefile", FileKind::None},   {".bashrc", FileKind::None},
               {"Year.2/notes", FileKind::None}};
  for (const auto& c : cases) EXPECT_EQ(kind_of(c.path), c.kind) << c.path;
}

TEST(SearchExtract, OfficeFilesAndPdfsMadeByLibreOffice) {
  const auto& dir = office_fixtures();
  struct Case {
    const char* file;
    const char* word;
    std::vector<int> pages;
  } cases[] = {
      {"reader.pdf", "mitochondrion", {7}},
      {"reader.pdf", "Café", {1}},
      {"reader.docx", "mitochondrion", {0}},
      {"reader.docx", "photosynthesis", {0}},  // a bold half stays part of the word
      {"deck.pptx", "Krebs", {2}},
      {"deck.pptx", "Summary", {3}},
      {"marks.xlsx", "Titration lab", {0}},
      {"marks.xlsx", "Gradebook", {0}},  // sheet names too
  };
  for (const auto& c : cases) {
    auto units = extract_path(dir / c.file);
    ASSERT_TRUE(units) << c.file << ": " << units.error();
    EXPECT_EQ(pages_with(*units, c.word), c.pages) << c.file << " / " << c.word;
  }
  auto pdf = extract_path(dir / "reader.pdf");
  // Fatal because front() below needs at least one page.
  ASSERT_EQ(pdf->size(), 8u);
  // Snippets come from this text: no control characters (poppler's page-end form feed).
  for (const auto& page : *pdf)
    EXPECT_TRUE(std::ranges::none_of(page.body, [](char c) { return c == '\f' || c == '\r'; })) << *page.page;
  EXPECT_EQ(pdf->front().title, "Cell Biology Reader");
  EXPECT_EQ(extract_path(dir / "reader.docx")->front().title, "Cell Biology Reader");
  // One unit for each slide, even if the words looked for above are on the second and third.
  EXPECT_EQ(extract_path(dir / "deck.pptx")->size(), 3u);
}

TEST(SearchExtract, EditorFilesGiveTheTextAsTheStudentSeesIt) {
  TempDir tmp;
  // The document splits words over several text nodes on purpose: "photo" and a bold "synthesis"
  // must join without a space, while a hard break and the end of a block each start a new line.
  write_file(tmp / "Essay.tldoc", R"({"kind":"tallyleaf/doc","v":1,"doc":{"type":"doc","content":[
    {"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Cellular "},{"type":"text","text":"Respiration"}]},
    {"type":"paragraph","content":[{"type":"text","text":"photo"},{"type":"text","marks":[{"type":"bold"}],"text":"synthesis"},
      {"type":"hardBreak"},{"type":"text","text":"next line"}]},
    {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"glycolysis"}]}]}]}]}})");
  // The second slide mixes what a plain tag stripper gets wrong: a bold half word, an escaped
  // ampersand, a script whose content must vanish, and a shape that has no html at all.
  write_file(tmp / "Talk.tlslides", R"({"kind":"tallyleaf/slides","v":1,"slides":[
    {"id":"a","background":"#ffffff","elements":[{"id":"t","type":"text","x":0,"y":0,"w":1,"h":1,"html":"<p>Opening</p>"}]},
    {"id":"b","background":"#ffffff","elements":[{"id":"s","type":"shape","x":0,"y":0,"w":1,"h":1},
      {"id":"u","type":"text","x":0,"y":0,"w":1,"h":1,"html":"<p>The <b>Cal</b>vin cycle &amp; more<script>hidden()</script></p><div>second box line</div>"}]}]})");
  // The mode is "math", yet the data table is filled in too; its words are expected below, so
  // extraction does not depend on the mode shown.
  write_file(tmp / "Plot.tlgraph", R"({"kind":"tallyleaf/graph","v":1,"mode":"math",
    "data":{"type":"bar","rows":[["","Enzyme rate"],["Tuesday","3"]]},
    "math":{"exprs":[{"text":"sin(x)^2","color":"#2f5fc4"}]},
    "style":{"title":"Reaction kinetics","xLabel":"Temperature","yLabel":"Rate","legend":true}})");
  write_file(tmp / "Broken.tldoc", "just a word, not JSON");

  auto doc = extract_path(tmp / "Essay.tldoc");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->front().title, "Cellular Respiration");
  // The heading is both the title and the first line of the body, and the list item appears
  // without a bullet.
  EXPECT_EQ(doc->front().body, "Cellular Respiration\nphotosynthesis\nnext line\nglycolysis\n");

  auto deck = extract_path(tmp / "Talk.tlslides");
  ASSERT_TRUE(deck) << deck.error();
  // Slides are numbered from 1 by position; the ids "a" and "b" play no part.
  EXPECT_EQ(pages_with(*deck, "Calvin cycle & more"), std::vector<int>{2});
  EXPECT_EQ(pages_with(*deck, "second box line"), std::vector<int>{2});
  EXPECT_EQ(pages_with(*deck, "hidden"), std::vector<int>{});

  auto graph = extract_path(tmp / "Plot.tlgraph");
  ASSERT_TRUE(graph) << graph.error();
  EXPECT_EQ(graph->front().title, "Reaction kinetics");
  for (const char* word : {"Temperature", "Rate", "Enzyme rate", "Tuesday", "sin(x)^2"})
    EXPECT_EQ(pages_with(*graph, word), std::vector<int>{0}) << word;

  EXPECT_FALSE(extract_path(tmp / "Broken.tldoc"));
}

TEST(SearchExtract, HostileFilesAreRefusedWithTheirReason) {
  const auto& dir = office_fixtures();
  TempDir tmp;
  std::string pdf = read_file(dir / "reader.pdf");
  write_file(tmp / "garbage.pdf", std::string(4096, 'x'));
  // The first third keeps a valid start but loses the end of the file, where a PDF keeps its
  // cross-reference data.
  write_file(tmp / "truncated.pdf", pdf.substr(0, pdf.size() / 3));
  // Begins with the real zip signature, so a look at the first bytes is not enough to refuse it.
  write_file(tmp / "notazip.pptx", "PK\x03\x04 not really a zip");
  tl::testing::write_compression_bomb(tmp / "bomb.docx", 300);
  // Expanded, lol3 is ten times lol2, which is ten times "lol": 300 characters. That is far below
  // the size cap, so the refusal has to come from the declarations themselves.
  tl::testing::write_zip(tmp / "laughs.docx", {{"word/document.xml", R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>&lol3;</w:t></w:r></w:p></w:body></w:document>)"}});
  // A sound zip that lacks word/document.xml; it gets the same reason as a file that is no zip.
  tl::testing::write_zip(tmp / "nodoc.docx", {{"other.xml", "<a/>"}});
  // Keeps the bomb under 2 MiB on disk, so that its refusal is about the inflated size and not the
  // size of the file.
  ASSERT_LT(std::filesystem::file_size(tmp / "bomb.docx"), 2u << 20);

  struct Case {
    std::filesystem::path file;
    const char* reason;
  } cases[] = {
      {dir / "locked/reader.pdf", "encrypted PDF"},
      {tmp / "garbage.pdf", "not a readable PDF"},
      {tmp / "notazip.pptx", "not a readable office file"},
      {tmp / "bomb.docx", "a part inflates to more than 64 MiB"},
      {tmp / "laughs.docx", "XML with entity declarations"},
      {tmp / "nodoc.docx", "not a readable office file"},
  };
  for (const auto& c : cases) {
    auto units = extract_path(c.file);
    ASSERT_FALSE(units) << c.file;
    // The exact reason matters: another text would mean that the file was stopped by a different
    // check than the one meant here.
    EXPECT_EQ(units.error(), c.reason) << c.file;
  }
  // A truncated PDF: refused, or whatever poppler recovers; never a crash.
  (void)extract_path(tmp / "truncated.pdf");
}

TEST(SearchExtract, TimeAndTextCapsHold) {
  const auto& dir = office_fixtures();
  Budget late;
  // Already a second past when extraction starts, so even a small file must fail: each reader has
  // to look at the clock before it hands back a result.
  late.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (const char* f : {"reader.pdf", "deck.pptx", "reader.docx"}) {
    auto units = extract_path(dir / f, late);
    ASSERT_FALSE(units) << f;
    EXPECT_EQ(units.error(), kTookTooLong) << f;
  }
  Budget small;
  // Less text than either file holds. Going over the cap is an error, not a cut: no partial text
  // comes back.
  small.max_text = 100;
  for (const char* f : {"reader.pdf", "reader.docx"}) {
    auto units = extract_path(dir / f, small);
    ASSERT_FALSE(units) << f;
    EXPECT_EQ(units.error(), kTooMuchText) << f;
  }
}

}  // namespace
}  // namespace tl::search
