// The student's search text against a real FTS5 index: how words, the
// word being typed and phrases combine, case and accent folding, the name
// boost, and that no typed character is ever an FTS5 syntax error.
#include "search/query.h"

#include <map>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "search/search_index.h"
#include "tests/support/temp_dir.h"

namespace tl::search {
namespace {

using tl::testing::TempDir;

// Quoting each term makes FTS5 read OR and NEAR as ordinary words. The star follows the last term
// only while nothing has ended it: "cell" is still open, but a space, a closing quote or a bracket
// as in "(c)" finishes the word. An opening quote without its partner counts as a phrase still
// being typed.
TEST(SearchQuery, BuildsQuotedTermsWithThePrefixOnlyWhileTyping) {
  struct Case {
    const char* typed;
    // nullopt stands for text without a single word in it, so a caller has to check before it
    // searches.
    std::optional<std::string> match;
  } cases[] = {
      {"cell", R"("cell" *)"},
      {"cell wall ", R"("cell" "wall")"},
      {"Cell  WALL", R"("Cell" "WALL" *)"},
      {R"("krebs cycle" atp)", R"("krebs cycle" "atp" *)"},
      {R"("krebs cycle")", R"("krebs cycle")"},
      {R"(atp "krebs cyc)", R"("atp" "krebs cyc" *)"},
      {"a:b* OR (c)", R"("a" "b" "OR" "c")"},
      {"NEAR(x y) -z ^w", R"("NEAR" "x" "y" "z" "w" *)"},
      {"café", R"("café" *)"},
      {"", std::nullopt},
      {"  ***  \"\" ( ) ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(to_match_expression(c.typed), c.match) << c.typed;
}

// Each test gets a new object and so a new index with the same four files; what one test replaces
// or removes does not reach the next.
class SearchIndexQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SearchIndex::open(tmp_ / "index.sqlite");
    ASSERT_TRUE(opened) << opened.error();
    // Takes over the index from the result, so that it outlives SetUp.
    index_ = std::move(*opened);
    ASSERT_TRUE(index_->begin());
    put("Notes/breakfast.md", {{std::nullopt, "", "Ordered a café au lait and a croissant."}});
    // The body does not contain "Krebs"; only the file name does. The ranking test depends on
    // this, since the lecture has the word in its text on two pages.
    put("Biology/krebs.md", {{std::nullopt, "", "Notes on the citric acid cycle."}});
    put("Biology/lecture3.pdf", {{1, "Respiration", "Introduction to respiration."},
                                 {2, "", "The Krebs cycle produces NADH."},
                                 {3, "", "Cycle of Krebs, told backwards."}});
    put("Essays/draft.tldoc", {{std::nullopt, "", "Photosynthesis and the Calvin cycle."}});
    ASSERT_TRUE(index_->commit());
  }
  void put(const std::string& rel, std::vector<TextUnit> units) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(index_->put(rel, FileStamp{1, 1}, units));
  }
  // "path" or "path#page" of each hit, best first.
  std::vector<std::string> find(const std::string& typed) {
    auto expr = to_match_expression(typed);
    // Text without a word finds nothing, and the index is not asked.
    if (!expr) return {};
    auto hits = index_->search(*expr, 20);
    // This has to be EXPECT, because ASSERT cannot be used in a function that returns a value. The
    // result is therefore tested once more before it is read.
    EXPECT_TRUE(hits) << typed << ": " << hits.error();
    std::vector<std::string> out;
    if (hits)
      for (const auto& h : *hits) out.push_back(h.page ? h.rel_path + "#" + std::to_string(*h.page) : h.rel_path);
    return out;
  }
  // Members are destroyed in reverse order, so index_ goes before the folder that holds its file.
  // Swapping the two would end the folder first.
  TempDir tmp_;
  std::unique_ptr<SearchIndex> index_;
};

TEST_F(SearchIndexQueries, WordsPrefixesPhrasesAndFolding) {
  using V = std::vector<std::string>;
  // The two lecture pages with "Krebs" tell phrases from loose words: page 2 has "Krebs cycle",
  // page 3 has "Cycle of Krebs". "respiration krebs" finds nothing because the first word is on
  // page 1 and the second on pages 2 and 3.
  struct Case {
    const char* typed;
    V found;
  } cases[] = {
      {"cafe", {"Notes/breakfast.md"}},       // accents folded
      {"CAFÉ AU", {"Notes/breakfast.md"}},    // case folded, last word a prefix
      {"croiss", {"Notes/breakfast.md"}},     // prefix while typing
      {"croiss ", {}},                        // a finished word must match whole
      {"photo", {"Essays/draft.tldoc"}},
      {"\"krebs cycle\"", {"Biology/lecture3.pdf#2"}},  // phrase: in this order
      {"krebs banana", {}},                   // every word must match
      {"respiration krebs", {}},              // on the same page
      {"lecture3", {"Biology/lecture3.pdf#1"}},  // the name, once per file
  };
  // Comparing whole vectors also checks the number of hits, so a file listed twice fails.
  for (const auto& c : cases) EXPECT_EQ(find(c.typed), c.found) << c.typed;
}

TEST_F(SearchIndexQueries, AMatchInTheFileNameRanksFirst) {
  auto found = find("krebs");
  // The three are krebs.md by its name and pages 2 and 3 of the lecture by their text. The order
  // of those two pages is left open.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "Biology/krebs.md");
}

TEST_F(SearchIndexQueries, SnippetIsPlainTextAroundTheMatch) {
  // The expression can be dereferenced unchecked because the text holds a word. The trailing space
  // asks for the whole word NADH.
  auto hits = index_->search(*to_match_expression("NADH "), 5);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  // The unit is short, so the snippet is all of it, with no marks around the match and no dots at
  // the ends.
  EXPECT_EQ((*hits)[0].snippet, "The Krebs cycle produces NADH.");
  // Several hits: each keeps the snippet of its own page.
  hits = index_->search(*to_match_expression("kreb"), 5);
  ASSERT_TRUE(hits);
  std::map<std::string, std::string> by_place;
  // A hit without a page gets a key that ends in "#", here "Biology/krebs.md#".
  for (const auto& h : *hits) by_place[h.rel_path + "#" + (h.page ? std::to_string(*h.page) : "")] = h.snippet;
  EXPECT_EQ(by_place["Biology/lecture3.pdf#2"], "The Krebs cycle produces NADH.");
  EXPECT_EQ(by_place["Biology/lecture3.pdf#3"], "Cycle of Krebs, told backwards.");
  // Two lecture pages and krebs.md make three. A lookup above with a missing key would have added
  // an entry, so this count also depends on both pages being there.
  EXPECT_EQ(by_place.size(), 3u);
}

TEST_F(SearchIndexQueries, ALongTextIsFoundAnywhereWithAShortSnippetAndItsNameOnce) {
  // The sentence is 42 bytes long, so the loop stops after 7,315 rounds at 307,230 bytes. The
  // words searched for come after all of that, so they are missed if only the beginning of a text
  // is indexed.
  std::string body;
  while (body.size() < 300 * 1024) body += "the quick brown fox jumps over a lazy dog ";
  body += "zebrafish regenerate fins";
  ASSERT_TRUE(index_->begin());
  put("Books/novel.txt", {{std::nullopt, "", body}});
  ASSERT_TRUE(index_->commit());
  EXPECT_EQ(find("zebrafish"), std::vector<std::string>{"Books/novel.txt"});
  // The length of the text must not multiply hits on the name: one file gives one entry.
  EXPECT_EQ(find("novel"), std::vector<std::string>{"Books/novel.txt"});
  auto hits = index_->search(*to_match_expression("zebrafish"), 5);
  ASSERT_TRUE(hits && hits->size() == 1);
  EXPECT_NE((*hits)[0].snippet.find("zebrafish regenerate fins"), std::string::npos);
  // The limit is in bytes and keeps the snippet far below the 300 KiB body.
  EXPECT_LT((*hits)[0].snippet.size(), 400u);
}

TEST_F(SearchIndexQueries, NoTypedTextIsAnError) {
  // These are FTS5 operators, column filters, unbalanced quotes and bytes that are not UTF-8. The
  // one with OR between quotes would break out of a term if its quotes were copied as typed.
  for (const char* typed : {"\"", "\"\"\"", "(", ")", "*", "a*", "NEAR(", "a OR", "AND", "NOT x", "-x", "col:x",
                            "body:krebs", "^a", "a + b", "{a b}", "'", "\\", "a\"b\"c", "\xff\xfe", "é\"", ":",
                            "krebs\" OR \"x", "\t\n"}) {
    auto expr = to_match_expression(typed);
    // Text without a word passes, since there is nothing to send to FTS5.
    if (!expr) continue;
    auto hits = index_->search(*expr, 5);
    EXPECT_TRUE(hits) << typed << ": " << (hits ? "" : hits.error());
  }
}

TEST_F(SearchIndexQueries, ReplacedAndRemovedFilesLeaveTheIndexMatchingItsText) {
  // One transaction covers four kinds of change: a new text, three pages shrinking to one, a file
  // that becomes skipped and a removal.
  ASSERT_TRUE(index_->begin());
  put("Notes/breakfast.md", {{std::nullopt, "", "Toast with marmalade, no coffee today."}});
  put("Biology/lecture3.pdf", {{1, "", "Only one page now, about glycolysis."}});
  ASSERT_TRUE(index_->put_skipped("Essays/draft.tldoc", FileStamp{2, 2}, "cannot be read"));
  ASSERT_TRUE(index_->remove("Biology/krebs.md"));
  ASSERT_TRUE(index_->commit());
  // Checked before the queries, which only notice the words they ask for.
  auto checked = index_->verify();
  EXPECT_TRUE(checked) << checked.error();
  using V = std::vector<std::string>;
  // The trailing spaces make these whole-word searches, so no prefix can match by chance.
  // "photosynthesis " must find nothing because put_skipped drops the earlier text of the draft.
  struct Case {
    const char* typed;
    V found;
  } cases[] = {
      {"croissant ", {}},
      {"marmalade ", {"Notes/breakfast.md"}},
      {"NADH ", {}},
      {"glycolysis ", {"Biology/lecture3.pdf#1"}},
      {"citric ", {}},
      {"photosynthesis ", {}},
      {"draft ", {"Essays/draft.tldoc"}},  // a skipped file keeps its name
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.typed), c.found) << c.typed;
  auto hits = index_->search(*to_match_expression("marmalade "), 5);
  ASSERT_TRUE(hits && hits->size() == 1);
  EXPECT_EQ((*hits)[0].snippet, "Toast with marmalade, no coffee today.");
}

// Runs SQL on the index file through a connection of its own.
void poke(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // sqlite3_exec runs all statements in the string. EXPECT lets the function go on after a
  // failure, so the message is still freed and the connection closed; sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST(SearchIndexFile, AnIndexOfAnotherLayoutIsMadeAfresh) {
  // What an earlier build wrote: the text inside the FTS5 table itself.
  TempDir tmp;
  auto file = tmp / "index.sqlite";
  // sqlite3_open creates the file, so this layout is in place before SearchIndex first sees it.
  poke(file, R"sql(
    CREATE TABLE files(rel_path TEXT PRIMARY KEY, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, skipped TEXT) WITHOUT ROWID;
    CREATE TABLE unit_rows(id INTEGER PRIMARY KEY, rel_path TEXT NOT NULL, page INTEGER);
    CREATE VIRTUAL TABLE units USING fts5(name, title, body);
    INSERT INTO files VALUES ('old.md', 1, 1, NULL);
    INSERT INTO unit_rows VALUES (1, 'old.md', NULL);
    INSERT INTO units(rowid, name, title, body) VALUES (1, 'old.md', '', 'obsolete words');
  )sql");
  auto opened = SearchIndex::open(file);
  ASSERT_TRUE(opened) << opened.error();
  // `opened` still owns the index, so it has to live as long as this reference.
  auto& index = **opened;
  auto stamps = index.stamps();
  ASSERT_TRUE(stamps);
  EXPECT_TRUE(stamps->empty());  // every file is read again
  ASSERT_TRUE(index.begin());
  ASSERT_TRUE(index.put("new.md", FileStamp{1, 1}, {{std::nullopt, "", "fresh words"}}));
  ASSERT_TRUE(index.commit());
  auto old_hits = index.search(*to_match_expression("obsolete "), 5);
  // The search must succeed and be empty: an error would mean that the old table is still in the
  // way.
  ASSERT_TRUE(old_hits) << old_hits.error();
  EXPECT_TRUE(old_hits->empty());
  auto new_hits = index.search(*to_match_expression("fresh "), 5);
  ASSERT_TRUE(new_hits && new_hits->size() == 1);
  EXPECT_EQ((*new_hits)[0].snippet, "fresh words");
}

TEST(SearchIndexFile, DamagedStoredTextIsAnErrorNotGarbage) {
  // Either failure makes the indexer start the index afresh.
  struct Case {
    const char* damage;
  } cases[] = {
      {"UPDATE unit_text SET body = x'789c0102030405'"},   // not a deflate stream
      {"UPDATE unit_text SET body_size = body_size + 1"},  // shorter than recorded
      {"UPDATE unit_text SET body_size = 9000000000"},     // absurd size
  };
  // Each kind of damage gets an index of its own, so one failure cannot hide another.
  for (const auto& c : cases) {
    TempDir tmp;
    auto opened = SearchIndex::open(tmp / "index.sqlite");
    ASSERT_TRUE(opened) << opened.error();
    auto& index = **opened;
    ASSERT_TRUE(index.begin());
    ASSERT_TRUE(index.put("a.md", FileStamp{1, 1}, {{std::nullopt, "", "mitochondria everywhere"}}));
    ASSERT_TRUE(index.commit());
    // The index stays open while a second connection writes. The commit above has to come first,
    // as an open write transaction would lock this connection out.
    poke(tmp / "index.sqlite", c.damage);
    // The word itself is still indexed, so it is the damaged stored text that must turn the search
    // into an error.
    EXPECT_FALSE(index.search(*to_match_expression("mitochondria "), 5)) << c.damage;
    ASSERT_TRUE(index.begin());
    // The new text is fine, so a failure here can only come from the old stored text.
    EXPECT_FALSE(index.put("a.md", FileStamp{2, 2}, {{std::nullopt, "", "new text"}})) << c.damage;
    // Ends the transaction; its result does not matter after a failed put.
    index.commit();
  }
}

}  // namespace
}  // namespace tl::search
