/*
 * Carries out the workspace's file operations, from listing and reading to renaming, trashing and
 * importing. A command opens the workspace from the configuration, reaches its entry through the
 * workspace helpers, then works relative to open folder handles; trash_entry alone hands a path
 * on. Failures travel back as text in a Result. Creating goes through new_entry, and importing
 * hands its opened sources to the copy functions. Two values outlive a call, both atomic: the size
 * of the last listing and the import counter.
 */
#include "core/file_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "base/os_error.h"
#include "base/text.h"
#include "core/atomic_write.h"
#include "core/base64.h"
#include "core/file_copy.h"
#include "core/file_io.h"
#include "core/tree_listing.h"
#include "core/unique_fd.h"
#include "core/workspace.h"
#include "core/workspace_bootstrap.h"
#include "core/workspace_io.h"
#include "core/workspace_paths.h"
#include "platform/trash.h"

namespace tl {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAlreadyExists = "already exists";
constexpr const char* kNameTaken = "a file with that name already exists";
constexpr const char* kNotAFolder = "destination is not a folder";
constexpr const char* kIntoItself = "cannot copy a folder into itself";

// A link counts as an entry even when its target is gone, because the link itself takes the name.
// Any failure of the call, not just a missing entry, answers false.
bool entry_exists(int dir_fd, const std::string& name) {
  struct stat st{};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The last name of a path, ignoring trailing "/" and "." ("/a/b/" -> "b");
// none for "/" or a path ending in "..".
std::optional<std::string> final_name(const std::string& path) {
  std::optional<std::string> last;
  std::size_t start = 0;
  // `<=` lets the last round see the empty piece after a trailing slash: "b/" gives "b", then ""
  // at start 2, which leaves `last` alone; start becomes 3 and the loop ends.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (!seg.empty() && seg != ".") last = seg;
    start = slash + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

}  // namespace

Result<std::string> list_files_text(const ConfigState& config) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  // Trees change little between calls: starting at the last answer's size
  // spares copying a large answer again and again while it grows.
  static std::atomic<std::size_t> last_size{0};
  std::string out;
  // An eighth is added for growth: after an answer of 8000 bytes, 9000 are reserved. The number is
  // only a hint, so relaxed ordering is enough and calls running at once may overwrite each
  // other's.
  out.reserve(last_size.load(std::memory_order_relaxed) + last_size.load(std::memory_order_relaxed) / 8);
  if (auto r = write_tree_json(ws->fd.get(), out); !r) return fail(r.error());
  last_size.store(out.size(), std::memory_order_relaxed);
  return out;
}

Result<Json> list_files(const ConfigState& config) {
  auto text = list_files_text(config);
  if (!text) return fail(text.error());
  return Json::parse(*text);
}

Result<std::string> read_text_file(const ConfigState& config, const std::string& rel_path) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto fd = open_in_workspace(*ws, rel_path);
  if (!fd) return fail(fd.error());
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0) return fail(last_os_error());
  // Checked before reading, so that a huge file is not loaded just to be refused. The limit itself
  // passes: 5242880 bytes are read, 5242881 fail, and the message rounds down to "5 MB".
  if (static_cast<std::uint64_t>(st.st_size) > kPreviewLimit)
    return fail("file too large to preview (" + std::to_string(static_cast<std::uint64_t>(st.st_size) / 1048576) +
                " MB)");
  auto text = read_all(fd->get());
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return text;
}

Result<std::string> read_file_base64(const ConfigState& config, const std::string& rel_path) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto fd = open_in_workspace(*ws, rel_path);
  if (!fd) return fail(fd.error());
  auto bytes = read_all(fd->get());
  if (!bytes) return fail(bytes.error());
  return base64_encode(*bytes);
}

namespace {

// relParent + "/" + name without leading "/": a new entry, in its folder.
Result<EntryRef> new_entry(const WorkspaceDir& ws, const std::string& rel_parent, const std::string& name) {
  std::string rel = rel_parent + "/" + name;
  // An empty parent gives "/a.txt", which becomes "a.txt". A string of nothing but slashes has no
  // first other character and is erased whole.
  rel.erase(0, rel.find_first_not_of('/') == std::string::npos ? rel.size() : rel.find_first_not_of('/'));
  auto entry = open_entry(ws, rel, Target::MayBeNew);
  if (!entry) return fail(entry.error());
  // An entry opened under another last name than the one asked for is refused as well, so callers
  // can rely on entry->name being `name`.
  if (entry_exists(entry->dir.get(), entry->name) || entry->name != name) return fail(kAlreadyExists);
  return entry;
}

}  // namespace

Result<void> create_dir(const ConfigState& config, const std::string& rel_parent, const std::string& name) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  auto entry = new_entry(*ws, rel_parent, *trimmed);
  if (!entry) return fail(entry.error());
  if (::mkdirat(entry->dir.get(), entry->name.c_str(), 0777) != 0) return fail(last_os_error());
  return {};
}

Result<void> create_text_file(const ConfigState& config, const std::string& rel_parent, const std::string& name,
                              const std::optional<std::string>& contents) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  std::string file_name = *trimmed;
  // Only a call without contents gets the default ending: "notes" becomes "notes.txt", "notes.md"
  // stays. With contents, even empty ones, the name is kept.
  if (!contents && file_name.find('.') == std::string::npos) file_name += ".txt";
  auto entry = new_entry(*ws, rel_parent, file_name);
  if (!entry) return fail(entry.error());
  // Written whole under a temporary name and then given its name only if
  // that is still free: a failure leaves nothing, a rival is never replaced.
  auto made = write_file_atomic_at(entry->dir.get(), entry->name, contents.value_or(""), Existing::Refuse);
  // Errors are plain text, so a name taken meanwhile is recognised by comparing with the system's
  // text for EEXIST.
  if (!made && made.error() == os_error(EEXIST)) return fail(kAlreadyExists);
  return made;
}

Result<void> write_text_file(const ConfigState& config, const std::string& rel_path, const std::string& contents) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  return write_in_workspace(*ws, rel_path, contents);
}

Result<void> write_file_base64(const ConfigState& config, const std::string& rel_path, const std::string& b64) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto entry = open_entry(*ws, rel_path, Target::MayBeNew);
  if (!entry) return fail(entry.error());
  struct stat st{};
  if (::fstatat(entry->dir.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return fail(kTargetIsFolder);
  // Decoded in full before anything is written, so bad input leaves an existing file as it was.
  auto bytes = base64_decode(b64);
  if (!bytes) return fail(bytes.error());
  return write_file_atomic_at(entry->dir.get(), entry->name, *bytes);
}

Result<void> rename_entry(const ConfigState& config, const std::string& rel_path, const std::string& new_name) {
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  auto entry = open_entry(*ws, rel_path, Target::Entry);
  if (!entry) return fail(entry.error());
  auto trimmed = validate_entry_name(new_name);
  if (!trimmed) return fail(trimmed.error());
  const int dir = entry->dir.get();
  if (entry_exists(dir, *trimmed)) return fail(kNameTaken);
  // RENAME_NOREPLACE: something that appeared since the check is never
  // overwritten.
  if (::renameat2(dir, entry->name.c_str(), dir, trimmed->c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return fail(kNameTaken);
    // EINVAL and ENOSYS mean that the file system or kernel lacks the flag. Plain renameat would
    // replace an existing target, so the entry_exists check above has to stay ahead of it.
    if (errno != EINVAL && errno != ENOSYS) return fail(last_os_error());
    if (::renameat(dir, entry->name.c_str(), dir, trimmed->c_str()) != 0) return fail(last_os_error());
  }
  return {};
}

Result<void> trash_entry(const ConfigState& config, const std::string& rel_path) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto path = resolve_in_workspace(*root, rel_path, Target::Entry);
  if (!path) return fail(path.error());
  if (auto moved = platform::move_to_trash(*path); !moved)
    return fail("Error during a `trash` operation: " + moved.error());
  return {};
}

namespace {
// Compared only for equality: a number taken before a stop differs afterwards, one taken after it
// matches until the next. import_paths does not read it; a copy ends when its progress callback
// answers false.
std::atomic<std::uint64_t> g_import_epoch{0};
}  // namespace

void stop_all_imports() { ++g_import_epoch; }
std::uint64_t import_epoch() { return g_import_epoch.load(); }
bool import_stopped_since(std::uint64_t epoch) { return g_import_epoch.load() != epoch; }

Result<std::vector<std::string>> import_paths(const ConfigState& config, const std::string& rel_dest,
                                              const std::vector<std::string>& paths, const CopyProgress& progress) {
  // An empty std::function would throw when called; a null pointer tells the copy functions that
  // nobody is listening.
  const CopyProgress* told = progress ? &progress : nullptr;
  auto ws = open_workspace(config);
  if (!ws) return fail(ws.error());
  std::string rel = rel_dest;
  // For "" or "//" the search finds nothing and returns npos, the largest value; min turns that
  // into the whole length.
  rel.erase(0, std::min(rel.size(), rel.find_first_not_of('/')));
  auto dest_path = resolve_in_workspace(ws->canonical, rel, Target::MustExist);
  if (!dest_path) return fail(dest_path.error());
  auto dest = open_resolved(*ws, *dest_path, O_RDONLY | O_NONBLOCK);
  if (!dest) return fail(dest.error());
  struct stat dst{};
  if (::fstat(dest->get(), &dst) != 0) return fail(last_os_error());
  if (!S_ISDIR(dst.st_mode)) return fail(kNotAFolder);

  std::vector<std::string> names;
  for (const auto& source : paths) {
    if (source.find('\0') != std::string::npos) return fail(kInvalidPath);
    auto name = final_name(source);
    // A source without a usable last name is skipped, so the answer can be shorter than `paths`.
    // An error instead ends the import, and entries already copied stay.
    if (!name) continue;
    std::string given = *name;
    // Numbers are put on the original name, so a taken "a.txt" leads to "a (1).txt", then "a
    // (2).txt". Two sources of one name work too: the second finds the first one's copy.
    for (unsigned n = 1; entry_exists(dest->get(), given); ++n) given = numbered_name(*name, n);
    // The source itself is followed (the user chose it); what lies inside a
    // chosen folder is copied as it is.
    UniqueFd src(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!src) return fail(last_os_error());
    struct stat st{};
    if (::fstat(src.get(), &st) != 0) return fail(last_os_error());
    if (S_ISDIR(st.st_mode)) {
      // Copying a folder into itself would copy the copy, without end.
      if (auto from = canonical_path(source); from && path_within(*dest_path, *from)) return fail(kIntoItself);
      if (auto r = copy_folder_into(src.get(), dest->get(), given, told); !r) return fail(r.error());
    } else {
      if (auto r = copy_file_into(src.get(), dest->get(), given, told); !r) return fail(r.error());
    }
    names.push_back(given);
  }
  return names;
}

}  // namespace tl
