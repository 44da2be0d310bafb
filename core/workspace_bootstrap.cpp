/*
 * Prepares a folder as a workspace and can run again on one already prepared. The folder and its
 * data folder come first, since the notes and planner documents are written beneath them. A
 * planner document that holds records is kept; otherwise an older copy under .dashboard is looked
 * for, and only without one is an empty array created. Folder errors and a planner path leading
 * out of the workspace end the run, while a note or empty array that cannot be written does not.
 */
#include "core/workspace_bootstrap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"
#include "base/text.h"
#include "core/atomic_write.h"
#include "core/file_io.h"
#include "core/workspace.h"
#include "core/workspace_io.h"
#include "core/workspace_paths.h"

namespace tl {

// Written byte for byte, and only where no README.md exists, so a change to this text does not
// reach workspaces that already have the note. The raw string ends at the first closing
// parenthesis followed by a double quote, so the text must not contain that pair.
const std::string_view kDataReadme =
    R"(# .tallyleaf

This folder holds Tallyleaf's own data for this workspace. You can safely leave
it alone — the app manages it.

- `calendar.json` — your calendar events
- `todos.json` — your to-do items

Both are plain JSON arrays. If you use the built-in terminal (for example with
Claude Code), you can point it at these files. The schemas are:

**calendar.json**
```json
[
  { "id": "abc123", "title": "MTH 113 Exam 1", "date": "2026-09-15",
    "course": "MTH 113", "type": "exam", "notes": "Chapters 1–3" }
]
```
`date` is `YYYY-MM-DD`. `type` is a short free-form tag (`exam`, `assignment`,
`quiz`, `class`, `other`). `course` and `notes` are optional.

**todos.json**
```json
[
  { "id": "xy789", "text": "Register for MyMathLab", "done": false,
    "dueDate": "2026-09-01", "course": "MTH 113" }
]
```
`dueDate` is optional, `YYYY-MM-DD`.

Always write valid, pretty-printed JSON arrays (no trailing commas), and merge
rather than overwrite so you don't lose existing entries.
)";

// Goes into the workspace folder itself, not the data folder, so the paths in it are relative to
// the workspace. An existing CLAUDE.md is kept whatever it says.
const std::string_view kClaudeNote =
    R"(# Tallyleaf workspace

This folder is your Tallyleaf workspace. The desktop app browses these files in
its Documents tab and shows a Calendar and a To-Do list backed by JSON.

## `.tallyleaf/calendar.json`

Array of events. `date` is `YYYY-MM-DD`. `type` is a short tag (`exam`,
`assignment`, `quiz`, `class`, `other`). `course` and `notes` are optional.

```json
[
  { "id": "unique-string", "title": "MTH 113 Exam 1", "date": "2026-09-15",
    "course": "MTH 113", "type": "exam", "notes": "Covers chapters 1-3" }
]
```

## `.tallyleaf/todos.json`

Array of todos. `dueDate` is optional (`YYYY-MM-DD`). `link` is optional.
`sourceEventId` is set by the app when a to-do was auto-created from a calendar
event (it points at that event's `id`) — leave it alone; the app keeps the two
in sync when the event is edited or deleted.

```json
[
  { "id": "unique-string", "text": "Register for MyMathLab", "done": false,
    "dueDate": "2026-09-01", "course": "MTH 113", "link": "https://homework.example.com/courses/mth-113" }
]
```

- Use short unique ids; never reuse one.
- Read the existing file and merge/append — don't overwrite other entries unless
  asked to replace everything.
- Write valid, pretty-printed JSON arrays (no trailing commas).
- **Always add a `link`** to whichever URL actually leads to the task, whenever
  one is available or can be reasonably inferred — the assignment page, course
  portal (Canvas/Blackboard/MyMathLab/etc.), a syllabus link, a Google
  Doc/Classroom link, or the professor's course site. Only omit `link` when
  nothing points anywhere (e.g. "buy a notebook", "email the TA"). Clicking a
  task in the app's To-Do list opens this link, so it should go straight to
  where the work happens — not a search results page.

## `.tallyleaf/quicklinks.json`

Array of shortcuts shown as buttons in the dashboard's **Quick links** card.
`label` is the button text; `url` is where it opens (include the scheme).

```json
[
  { "id": "unique-string", "label": "Canvas", "url": "https://canvas.example.edu" },
  { "id": "unique-string", "label": "Registrar", "url": "https://registrar.example.edu" }
]
```

- Short unique ids; never reuse one.
- Read the existing file and merge/append — don't drop the user's other links.
- Pretty-printed JSON array, no trailing commas. The card live-reloads on save.
- Good candidates: the student portal, LMS, library, registrar, a course
  homepage, a lab booking page — anything the user opens often.

## Pulling dates from a syllabus

If asked to pull assignments/exams from a syllabus (a `.pdf` / `.docx` / `.xlsx`
in this workspace), read it, extract dated items, and append them to the files
above following the schemas.

The app live-reloads whenever these files change.
)";

namespace {

// Links are not followed, so a link whose target is gone still counts as an entry and no seed is
// written over it.
bool entry_exists(int dir_fd, const char* name) {
  struct stat st{};
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creates a new file; never replaces or writes through anything already
// there, even one that appeared a moment ago. Failures are ignored.
void write_new_file(int dir_fd, const char* name, std::string_view text) {
  (void)write_file_atomic_at(dir_fd, name, text, Existing::Refuse);
}

// True when the document holds nothing but an empty array, however spaced
// (or nothing at all).
bool holds_no_records(std::string_view text) {
  // The outer trim exposes the brackets and the last one clears what stood between them: "[ ]\n"
  // becomes "[ ]", then " ", then nothing, so it holds no records. "[{}]" leaves "{}" and does.
  text = trim_unicode_space(text);
  while (!text.empty() && text.front() == '[') text.remove_prefix(1);
  while (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return trim_unicode_space(text).empty();
}

}  // namespace

// Tries the whole path first and climbs only when a parent is missing. With just /a present,
// /a/b/c fails with ENOENT, the call for /a/b succeeds, and the second mkdir makes c.
Result<void> create_dir_all(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  // Saved at once because the stat below may overwrite errno, and the error to report is the one
  // from mkdir.
  int err = errno;
  struct stat st{};
  // stat follows links, so a link to a directory is accepted as the folder; a plain file of that
  // name is not, and the mkdir error is returned.
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (err == ENOENT) {
    std::filesystem::path parent = dir.parent_path();
    // Ends the recursion: a single relative name has an empty parent, and the root is its own
    // parent.
    if (parent.empty() || parent == dir) return fail(os_error(err));
    if (auto made = create_dir_all(parent); !made) return made;
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    err = errno;
    // Something else may have made the folder between the two attempts, which is as good as making
    // it here.
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  }
  return fail(os_error(err));
}

Result<void> bootstrap_workspace(const std::filesystem::path& folder) {
  if (auto made = create_dir_all(folder); !made) return made;
  auto ws = open_workspace_dir(folder);
  if (!ws) return fail(ws.error());
  // Succeeds for anything already bearing the name, even a file or a link, so the resolve and the
  // open that follow must settle whether it is a usable folder.
  if (auto made = make_data_folder(*ws); !made) return made;
  // The data folder is confined like any path of a file command: a link
  // leading out is refused before anything is written there.
  auto data_path = resolve_in_workspace(ws->canonical, kDataFolderName, Target::MustExist);
  if (!data_path) return fail(data_path.error());
  // O_DIRECTORY makes the open fail when the name belongs to a plain file, so the seeds below
  // always have a real directory to go into.
  auto data = open_resolved(*ws, *data_path, O_RDONLY | O_DIRECTORY);
  if (!data) return fail(data.error());

  if (!entry_exists(data->get(), "README.md")) write_new_file(data->get(), "README.md", kDataReadme);
  if (!entry_exists(ws->fd.get(), "CLAUDE.md")) write_new_file(ws->fd.get(), "CLAUDE.md", kClaudeNote);

  for (const char* name : {"calendar.json", "todos.json"}) {
    const std::string doc = std::string(kDataFolderName) + "/" + name;
    std::string text;
    if (auto fd = open_in_workspace(*ws, doc)) {
      text = read_all(fd->get()).value_or("");
    } else if (fd.error() == kEscapes) {
      // Only this error stops the run; any other, such as a document not there yet, leaves the
      // text empty and goes on to the import or the seed.
      return fail(kEscapes);
    }
    if (!is_valid_utf8(text)) text.clear();
    // A document with records is finished here: neither the older copy nor the empty array may
    // touch it.
    if (!holds_no_records(text)) continue;
    const std::string legacy = std::string(".dashboard/") + name;
    if (resolve_in_workspace(ws->canonical, legacy, Target::Entry)) {
      // A legacy document that leads out of the workspace is not imported.
      if (auto fd = open_in_workspace(*ws, legacy))
        if (auto copy = read_all(fd->get())) {
          if (auto written = write_in_workspace(*ws, doc, *copy); !written && written.error() == kEscapes)
            return fail(kEscapes);
        }
      // Reached even when the older copy could not be opened or read, so no empty array is created
      // while an entry of that name is there.
      continue;
    }
    // A document that exists but is empty, such as "[ ]", stays as it is; only a missing one is
    // created.
    if (!entry_exists(data->get(), name)) write_new_file(data->get(), name, "[]\n");
  }
  return {};
}

}  // namespace tl
