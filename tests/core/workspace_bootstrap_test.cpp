// Preparing a workspace: folders, seed notes, planner documents and the
// legacy ".dashboard" copies.
#include "core/workspace_bootstrap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/temp_dir.h"

namespace tl {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Checks the preparing of a workspace at two levels: the SeedNotes tests compare the note
// constants with text written out here, and the Bootstrap tests run bootstrap_workspace on
// temporary folders and read back what it left on disk. The helper splits a note into lines so
// that a mismatch can be seen line by line; since it drops the newlines, the note tests check the
// ending separately. A Bootstrap test sets up old content first, then calls bootstrap_workspace,
// then compares whole files byte for byte.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  // The view is copied because the stream is built from a std::string. The braces matter: with
  // parentheses this line would declare a function named in.
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(SeedNotes, DataFolderReadmeLineByLine) {
  const std::vector<std::string> expected = {
      "# .tallyleaf",
      "",
      "This folder holds Tallyleaf's own data for this workspace. You can safely leave",
      "it alone — the app manages it.",
      "",
      "- `calendar.json` — your calendar events",
      "- `todos.json` — your to-do items",
      "",
      "Both are plain JSON arrays. If you use the built-in terminal (for example with",
      "Claude Code), you can point it at these files. The schemas are:",
      "",
      "**calendar.json**",
      "```json",
      "[",
      R"(  { "id": "abc123", "title": "MTH 113 Exam 1", "date": "2026-09-15",)",
      R"(    "course": "MTH 113", "type": "exam", "notes": "Chapters 1–3" })",
      "]",
      "```",
      "`date` is `YYYY-MM-DD`. `type` is a short free-form tag (`exam`, `assignment`,",
      "`quiz`, `class`, `other`). `course` and `notes` are optional.",
      "",
      "**todos.json**",
      "```json",
      "[",
      R"(  { "id": "xy789", "text": "Register for MyMathLab", "done": false,)",
      R"(    "dueDate": "2026-09-01", "course": "MTH 113" })",
      "]",
      "```",
      "`dueDate` is optional, `YYYY-MM-DD`.",
      "",
      "Always write valid, pretty-printed JSON arrays (no trailing commas), and merge",
      "rather than overwrite so you don't lose existing entries.",
  };
  EXPECT_EQ(lines_of(kDataReadme), expected);
  // getline gives the same lines with or without a final newline, so the comparison above cannot
  // notice a missing one.
  EXPECT_TRUE(kDataReadme.ends_with("entries.\n"));
}

TEST(SeedNotes, ClaudeNoteBlocksAndQuotedLines) {
  std::string_view note = kClaudeNote;
  // Fatal, and ahead of the loop, because the loop reads the line after each heading: the last
  // line has to be this closing sentence.
  ASSERT_TRUE(note.ends_with("The app live-reloads whenever these files change.\n"));
  EXPECT_TRUE(note.starts_with("# Tallyleaf workspace\n\nThis folder is your Tallyleaf workspace."));
  EXPECT_EQ(note.find("\n\n\n"), std::string_view::npos) << "blocks are separated by exactly one empty line";
  EXPECT_EQ(note.find('\r'), std::string_view::npos);
  auto lines = lines_of(note);
  // Every heading stands alone between empty lines.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].starts_with("#")) {
      EXPECT_EQ(lines[i - 1], "") << lines[i];
      EXPECT_EQ(lines[i + 1], "") << lines[i];
    }
  const std::vector<std::string> headings = {
      "# Tallyleaf workspace", "## `.tallyleaf/calendar.json`", "## `.tallyleaf/todos.json`",
      "## `.tallyleaf/quicklinks.json`", "## Pulling dates from a syllabus"};
  // Gathered in the order of the note, so a heading that is added, lost or moved fails the
  // comparison, not just a misspelt one.
  std::vector<std::string> found;
  for (const auto& l : lines)
    if (l.starts_with("#")) found.push_back(l);
  EXPECT_EQ(found, headings);
  // The passages carry their own line breaks, so a paragraph wrapped differently fails too. Each
  // is searched for in the whole note; their order is not checked.
  for (const char* quoted : {
           "`sourceEventId` is set by the app when a to-do was auto-created from a calendar\n"
           "event (it points at that event's `id`) — leave it alone; the app keeps the two\n"
           "in sync when the event is edited or deleted.\n",
           "- Read the existing file and merge/append — don't overwrite other entries unless\n"
           "  asked to replace everything.\n",
           "  nothing points anywhere (e.g. \"buy a notebook\", \"email the TA\"). Clicking a\n",
           "  where the work happens — not a search results page.\n\n## `.tallyleaf/quicklinks.json`\n",
           "- Good candidates: the student portal, LMS, library, registrar, a course\n"
           "  homepage, a lab booking page — anything the user opens often.\n",
           "```json\n[\n  { \"id\": \"unique-string\", \"title\": \"MTH 113 Exam 1\", \"date\": \"2026-09-15\",\n"
           "    \"course\": \"MTH 113\", \"type\": \"exam\", \"notes\": \"Covers chapters 1-3\" }\n]\n```\n",
       })
    EXPECT_NE(note.find(quoted), std::string_view::npos) << quoted;
}

TEST(Bootstrap, NewFolderGetsFoldersNotesAndEmptyPlanner) {
  TempDir tmp;
  // Two levels below the temporary folder and neither made here, so the call has to create the
  // parent as well.
  auto ws = tmp / "Documents/Tallyleaf";
  ASSERT_TRUE(bootstrap_workspace(ws));
  EXPECT_EQ(read_file(ws / "CLAUDE.md"), kClaudeNote);
  EXPECT_EQ(read_file(ws / ".tallyleaf/README.md"), kDataReadme);
  EXPECT_EQ(read_file(ws / ".tallyleaf/calendar.json"), "[]\n");
  EXPECT_EQ(read_file(ws / ".tallyleaf/todos.json"), "[]\n");
  // The note describes this document, but none is seeded: a new planner has just the calendar and
  // the to-dos.
  EXPECT_FALSE(std::filesystem::exists(ws / ".tallyleaf/quicklinks.json"));
}

TEST(Bootstrap, AgainChangesNothingTheUserOwns) {
  TempDir tmp;
  auto ws = tmp / "ws";
  ASSERT_TRUE(bootstrap_workspace(ws));
  write_file(ws / "CLAUDE.md", "my own note");
  write_file(ws / ".tallyleaf/README.md", "edited");
  // The same JSON value as the seed but other bytes than "[]\n", so even a harmless-looking
  // rewrite would show.
  write_file(ws / ".tallyleaf/calendar.json", "[ ]");
  write_file(ws / ".tallyleaf/todos.json", R"([{"id":"1","text":"x","done":false}])");
  ASSERT_TRUE(bootstrap_workspace(ws));
  EXPECT_EQ(read_file(ws / "CLAUDE.md"), "my own note");
  EXPECT_EQ(read_file(ws / ".tallyleaf/README.md"), "edited");
  EXPECT_EQ(read_file(ws / ".tallyleaf/calendar.json"), "[ ]") << "an empty array is left as it is";
  EXPECT_EQ(read_file(ws / ".tallyleaf/todos.json"), R"([{"id":"1","text":"x","done":false}])");
}

TEST(Bootstrap, LegacyDocumentsFillOnlyEmptyOnes) {
  const std::string legacy = R"([{"id":"old","text":"from before","done":false}])";
  struct Case {
    std::optional<std::string> current;  // none: no file in the data folder
    std::string expected;
  };
  // Content that counts as empty gives way to the legacy text: no file, a file without bytes,
  // white space inside or around the brackets, and bytes that are not UTF-8 (0xff never occurs in
  // it). Taking the end brackets off "[[]]" leaves nothing, so it is replaced; "[ [ ] ]" still
  // holds an inner pair between blanks, so it stays.
  const std::vector<Case> cases = {
      {std::nullopt, legacy},
      {"", legacy},
      {" [   ] \n", legacy},
      {"[[]]", legacy},
      {"[ [ ] ]", "[ [ ] ]"},  // only brackets at the very ends are dropped
      {"\xff\xfe not text", legacy},
      {R"([{"id":"new"}])", R"([{"id":"new"}])"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto ws = tmp / "ws";
    write_file(ws / ".dashboard/todos.json", legacy);
    // Without a value no file is written at all, which keeps the missing file apart from the empty
    // one in the second case.
    if (c.current) write_file(ws / ".tallyleaf/todos.json", *c.current);
    ASSERT_TRUE(bootstrap_workspace(ws));
    EXPECT_EQ(read_file(ws / ".tallyleaf/todos.json"), c.expected) << c.current.value_or("(none)");
    EXPECT_EQ(read_file(ws / ".tallyleaf/calendar.json"), "[]\n") << "no legacy calendar: seeded";
    EXPECT_EQ(read_file(ws / ".dashboard/todos.json"), legacy) << "the legacy folder is never changed";
  }
}

TEST(Bootstrap, FailsOnlyWhenAFolderCannotBeMade) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  // The workspace path is itself a file here, so making the folder fails with "exists"; one level
  // further down, the file stands where a parent folder is needed, and the reason changes to "not
  // a directory".
  auto r = bootstrap_workspace(tmp / "file");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "File exists (os error 17)");
  r = bootstrap_workspace(tmp / "file/ws");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  // A data folder name taken by a file.
  write_file(tmp / "ws2/.tallyleaf", "x");
  // The workspace folder can exist here and the failure comes one level lower. Only the refusal is
  // checked, not its wording.
  EXPECT_FALSE(bootstrap_workspace(tmp / "ws2"));
}

}  // namespace
}  // namespace tl
