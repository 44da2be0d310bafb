// The index through the real tallyleaf-core program: built for the chosen
// workspace outside it, kept current as files change, are renamed and
// deleted, resumed after a restart without reading unchanged files again,
// rebuilt when damaged or deleted, and not stopped by hostile files.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tests/search/office_fixtures.h"
#include "tests/support/core_host.h"
#include "tests/support/temp_dir.h"

namespace tl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test its own home, config and data folders under one temporary directory. They
// outlast a CoreHost, so a second host in the same test acts as a restart that finds the earlier
// settings and index.
class SearchHost : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(tmp_ / "home"); }
  // CoreHost lays these over the test's own environment: PATH and the rest pass through, while the
  // user's real settings and data stay out of the test.
  std::map<std::string, std::string> env() const {
    return {{"HOME", (tmp_ / "home").string()},
            {"XDG_CONFIG_HOME", (tmp_ / "config").string()},
            {"XDG_DATA_HOME", (tmp_ / "data").string()}};
  }
  fs::path ws() const { return tmp_ / "home/Coursework"; }
  fs::path index_dir() const { return tmp_ / "data/app.tallyleaf.desktop/search"; }

  void choose_workspace(CoreHost& host) {
    Json r = host.call("set_workspace", {{"path", ws().string()}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
  }
  // "path" or "path#page" of each hit.
  static std::vector<std::string> find(CoreHost& host, const std::string& query) {
    // The limit is well above the number of hits that these tests expect, so no list is cut short.
    Json r = host.call("search_workspace", {{"query", query}, {"limit", 50}});
    EXPECT_TRUE(r.contains("ok")) << r.dump();
    std::vector<std::string> out;
    if (r.contains("ok"))
      for (const auto& h : r["ok"]["hits"])
        out.push_back(h.contains("page") ? h["rel_path"].get<std::string>() + "#" + std::to_string(h["page"].get<int>())
                                         : h["rel_path"].get<std::string>());
    // Sorted, so that comparisons here do not depend on the ranking.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Waits (up to 20 s) until the query finds exactly `expected`.
  static void expect_found(CoreHost& host, const std::string& query, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> got;
    // Indexing goes on in the background, so a wrong answer only means asking again after 50 ms.
    // An empty `expected` is met by the first empty answer, even one from before the change was
    // noticed, so a test should first wait for a hit that shows the index has caught up.
    while (std::chrono::steady_clock::now() < deadline) {
      got = find(host, query);
      if (got == expected) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << query << ": found " << Json(got).dump() << ", expected " << Json(expected).dump();
  }
  static Json wait_ready(CoreHost& host) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    Json s;
    while (std::chrono::steady_clock::now() < deadline) {
      s = host.call("search_status")["ok"];
      // "ready" with a total of 0 does not count, so the workspace needs at least one file or this
      // runs into its 30 seconds.
      if (s["state"] == "ready" && s["total"].get<int>() > 0) return s;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "index never ready: " << s.dump();
    return s;
  }
  TempDir tmp_;
};

TEST_F(SearchHost, FindsEveryKindAtItsPageAndFollowsChangesRenamesAndDeletes) {
  // Fetched before the host starts, since a first conversion can take longer than the waits below
  // allow.
  const auto& fx = office_fixtures();
  write_file(ws() / "Notes/breakfast.md", "Ordered a café au lait.\n");
  // copy_file does not create folders, so this one has to exist first.
  fs::create_directories(ws() / "Readings");
  fs::copy_file(fx / "reader.pdf", ws() / "Readings/reader.pdf");
  CoreHost host(env());
  choose_workspace(host);
  Json status = wait_ready(host);

  expect_found(host, "mitochondrion", {"Readings/reader.pdf#7"});
  expect_found(host, "cafe", {"Notes/breakfast.md", "Readings/reader.pdf#1"});
  // The last word is still open and matches as a prefix: "phos" finds "phosphorylation" on page 7.
  Json r = host.call("search_workspace", {{"query", "oxidative phos"}});
  ASSERT_EQ(r["ok"]["hits"].size(), 1u) << r.dump();
  EXPECT_EQ(r["ok"]["hits"][0]["page"], 7);
  EXPECT_NE(r["ok"]["hits"][0]["snippet"].get<std::string>().find("oxidative phosphorylation"), std::string::npos);
  EXPECT_EQ(status["skipped"], Json::array());

  // Progress was reported, ending with everything indexed.
  host.pump(100ms);
  // call() has already put aside the events that it met while waiting for answers, and the pump
  // adds late ones. Only the last progress event is compared, so the steps before it may vary.
  Json last;
  for (const auto& e : host.events())
    if (e["event"] == "search-progress") last = e["payload"];
  EXPECT_EQ(last, (Json{{"indexed", status["total"]}, {"total", status["total"]}}));

  // The index lives in the data folder, and nothing of it in the workspace.
  EXPECT_FALSE(fs::is_empty(index_dir()));
  for (const auto& e : fs::recursive_directory_iterator(ws()))
    EXPECT_EQ(e.path().string().find("sqlite"), std::string::npos) << e.path();

  // Changed, renamed, added and deleted files are followed.
  write_file(ws() / "Notes/breakfast.md", "Ordered a flat white.\n");
  // The list must match exactly, so this waits until the old text of breakfast.md is gone, not
  // just until the PDF is found.
  expect_found(host, "cafe", {"Readings/reader.pdf#1"});
  expect_found(host, "flat white", {"Notes/breakfast.md"});
  fs::rename(ws() / "Readings/reader.pdf", ws() / "Readings/week7.pdf");
  // The old name must be gone too, or the list would hold two entries.
  expect_found(host, "mitochondrion", {"Readings/week7.pdf#7"});
  fs::copy_file(fx / "deck.pptx", ws() / "Readings/deck.pptx");
  expect_found(host, "krebs", {"Readings/deck.pptx#2"});
  fs::remove(ws() / "Readings/deck.pptx");
  expect_found(host, "krebs", {});
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(SearchHost, HostileFilesAreListedAsSkippedAndTheRestIsFound) {
  const auto& fx = office_fixtures();
  write_file(ws() / "bad/garbage.pdf", std::string(2048, 'x'));
  fs::copy_file(fx / "locked/reader.pdf", ws() / "bad/locked.pdf");
  // 200 MiB is well above the 64 MiB named in the expected reason, while the file itself stays
  // small.
  write_compression_bomb(ws() / "bad/bomb.docx", 200);
  write_zip(ws() / "bad/laughs.docx", {{"word/document.xml", "<!DOCTYPE a [<!ENTITY b \"c\">]><a>&b;</a>"}});
  write_file(ws() / "Notes/good.md", "Titration results\n");
  CoreHost host(env());
  choose_workspace(host);
  Json status = wait_ready(host);
  // The whole list is compared, in order of path and with the exact wording, so a changed reason
  // text has to be changed here as well. good.md must not be in it.
  EXPECT_EQ(status["skipped"], Json::parse(R"([
    {"rel_path": "bad/bomb.docx", "reason": "a part inflates to more than 64 MiB"},
    {"rel_path": "bad/garbage.pdf", "reason": "not a readable PDF"},
    {"rel_path": "bad/laughs.docx", "reason": "XML with entity declarations"},
    {"rel_path": "bad/locked.pdf", "reason": "encrypted PDF"}])"));
  expect_found(host, "titration", {"Notes/good.md"});
  // A skipped file is still found by its name.
  expect_found(host, "locked", {"bad/locked.pdf"});
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(SearchHost, ARestartReadsOnlyFilesThatChanged) {
  write_file(ws() / "Notes/a.md", "alpha particles\n");
  write_file(ws() / "Notes/b.md", "beta decay\n");
  {
    CoreHost host(env());
    choose_workspace(host);
    wait_ready(host);
    expect_found(host, "alpha", {"Notes/a.md"});
    EXPECT_EQ(host.finish(), 0);
  }
  // Same size and time: the index keeps what it read before. Another size:
  // read again.
  auto when = fs::last_write_time(ws() / "Notes/a.md");
  // Both texts of a.md are 16 bytes long, so only the time could give the change away. It has to
  // be put back after the write, which sets a new one. b.md grows from 11 to 15 bytes.
  write_file(ws() / "Notes/a.md", "omega particles\n");
  fs::last_write_time(ws() / "Notes/a.md", when);
  write_file(ws() / "Notes/b.md", "gamma rays now\n");

  // No workspace is chosen this time; the program has to remember it from the first run.
  CoreHost host(env());
  wait_ready(host);
  // Waiting for "gamma" first shows that the changed file has been read again. Only then does it
  // mean something that "alpha" is still found and "omega" is not.
  expect_found(host, "gamma", {"Notes/b.md"});
  expect_found(host, "alpha", {"Notes/a.md"});
  expect_found(host, "omega", {});
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(SearchHost, ADamagedOrDeletedIndexIsRebuilt) {
  write_file(ws() / "Notes/a.md", "alpha particles\n");
  {
    CoreHost host(env());
    choose_workspace(host);
    wait_ready(host);
    EXPECT_EQ(host.finish(), 0);
  }
  // Without this check an empty folder would leave the loop below with nothing to damage, and the
  // test would pass for the wrong reason.
  ASSERT_FALSE(fs::is_empty(index_dir()));
  // The database is overwritten with bytes that are no SQLite file. Other files beside it are
  // removed, so nothing in them can help to restore it.
  for (const auto& e : fs::directory_iterator(index_dir()))
    if (e.path().extension() == ".sqlite") write_file(e.path(), std::string(8192, '\x5a'));
    else fs::remove(e.path());

  CoreHost host(env());
  expect_found(host, "alpha", {"Notes/a.md"});
  // Deleted while running: made afresh at the next change.
  for (const auto& e : fs::directory_iterator(index_dir())) fs::remove(e.path());
  write_file(ws() / "Notes/b.md", "beta decay\n");
  expect_found(host, "beta", {"Notes/b.md"});
  // a.md has not changed since the deletion, so finding it shows that the whole workspace was read
  // again and not just the new file.
  expect_found(host, "alpha", {"Notes/a.md"});
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace tl::testing
