/*
 * Turns path text into canonical paths confined to a root folder, then opens them from a held
 * folder handle. resolve_in_workspace checks by name; open_resolved strips the root from its
 * answer, and open_beneath applies the confinement again during the open itself. A link slipped
 * into the path between the two steps therefore makes the open fail. open_entry joins both steps
 * for callers that act on a name within a folder, and relies on WorkspaceDir holding the canonical
 * root that belongs to its handle.
 */
#include "core/workspace_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/os_error.h"
#include "base/text.h"

namespace tl {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail(last_os_error());
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

// Going name by name keeps siblings apart: for root /ws, the path /ws-old matches at "/" but fails
// at "ws-old" against "ws", although the text begins alike.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // trailing separator of root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<std::filesystem::path> resolve_in_workspace(const std::filesystem::path& root, std::string_view rel_in,
                                                   Target target) {
  std::string rel(rel_in);
  for (char& c : rel)
    if (c == '\\') c = '/';
  // No file name can hold a NUL; the system would silently cut the path there.
  if (rel.find('\0') != std::string::npos) return fail(kInvalidPath);

  std::vector<std::string> segments;
  std::size_t start = 0;
  // The bound includes rel.size() so that the piece after the last slash is looked at too: "a//b/"
  // splits into "a", "", "b" and "", of which a and b are kept. At the end start becomes size + 1,
  // which ends the loop.
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    std::string seg = rel.substr(start, slash - start);
    if (seg == "..") return fail(kInvalidPath);
    if (!seg.empty() && seg != ".") segments.push_back(std::move(seg));
    start = slash + 1;
  }
  // Read after the backslashes were turned, so "\a" counts as absolute just as "/a" does.
  const bool absolute = !rel.empty() && rel[0] == '/';

  auto root_canon = canonical_path(root);
  if (!root_canon) return fail(root_canon.error());

  std::filesystem::path base = absolute ? std::filesystem::path("/") : root;
  std::filesystem::path full = base;
  for (const auto& seg : segments) full /= seg;

  if (target == Target::MustExist) {
    // Links are followed before the comparison, so a link inside the root that points elsewhere
    // yields its outside target and is refused.
    auto canon = canonical_path(full);
    if (!canon) return fail(canon.error());
    if (!path_within(*canon, *root_canon)) return fail(kEscapes);
    return canon;
  }

  // Parent folder and final name.
  std::filesystem::path parent;
  std::string name;
  if (segments.empty()) {
    // The workspace folder itself (or "/"): its parent lies outside.
    std::filesystem::path self = absolute ? std::filesystem::path("/") : *root_canon;
    // Only "/" stops here. Another root gets past this point, but its parent then fails the
    // containment check: for /home/ws the parent /home is not within /home/ws.
    if (!self.has_relative_path()) return fail(kNoParent);
    parent = self.parent_path();
    name = self.filename().string();
  } else {
    parent = base;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) parent /= segments[i];
    name = segments.back();
  }
  // Only the parent is made canonical. The last name stays as given, so a file that does not exist
  // yet can pass and Target::Entry can answer a link itself.
  auto parent_canon = canonical_path(parent);
  if (!parent_canon) return fail(parent_canon.error());
  if (!path_within(*parent_canon, *root_canon)) return fail(kEscapes);
  if (name.empty()) return fail(kNoFileName);
  std::filesystem::path answer = *parent_canon / name;

  struct stat st{};
  if (::lstat(answer.c_str(), &st) != 0) {
    if (target == Target::Entry) return fail(last_os_error());
    return answer;
  }
  if (target == Target::MayBeNew && S_ISLNK(st.st_mode)) {
    // Writing through a link writes where it points: that must be inside
    // too. A dangling link would create its target wherever it points, so
    // it is refused like a missing parent.
    auto canon = canonical_path(answer);
    if (!canon) return fail(canon.error());
    if (!path_within(*canon, *root_canon)) return fail(kEscapes);
  }
  // Under MayBeNew an existing link is answered as the link's own path; open_entry resolves it
  // once more to reach the file behind it.
  return answer;
}

Result<std::string> validate_entry_name(std::string_view name) {
  // Trimming comes first, so " .. " is refused like ".." and the name returned is exactly the one
  // that was checked.
  std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return fail(kInvalidName);
  for (char c : trimmed) {
    switch (c) {
      case '/': case '\\': case ':': case '<': case '>': case '"': case '|': case '?': case '*':
      case '\0':  // cannot be stored in a file name at all
        return fail(kInvalidName);
      default: break;
    }
  }
  return std::string(trimmed);
}

}  // namespace tl

namespace tl {

Result<WorkspaceDir> open_workspace_dir(const std::filesystem::path& root) {
  // Later steps subtract this path from resolved ones, so it must be stored in the same link-free
  // form they have.
  auto canon = canonical_path(root);
  if (!canon) return fail(canon.error());
  UniqueFd fd(::open(canon->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(last_os_error());
  return WorkspaceDir{std::move(*canon), std::move(fd)};
}

namespace {

// The same walk without openat2: one handle per folder, none following a link.
Result<UniqueFd> open_walking(int dir_fd, const std::filesystem::path& rel, int flags, mode_t mode) {
  std::vector<std::string> parts;
  for (const auto& part : rel)
    if (!part.empty() && part != ".") parts.push_back(part.string());
  if (parts.empty()) {
    int fd = ::openat(dir_fd, ".", flags | O_CLOEXEC, mode);
    if (fd < 0) return fail(last_os_error());
    return UniqueFd(fd);
  }
  // Owns the handle of the folder reached so far. dir_fd belongs to the caller, so it is only
  // borrowed through `at`.
  UniqueFd held;
  int at = dir_fd;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return fail(kEscapes);
    const bool last = i + 1 == parts.size();
    // Folders on the way need only serve as a starting point for the next name, hence O_PATH; the
    // caller's flags and mode apply to the last name alone.
    int f = last ? (flags | O_NOFOLLOW | O_CLOEXEC) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd = ::openat(at, parts[i].c_str(), f, last ? mode : 0);
    if (fd < 0) {
      // Saved at once, because the fstatat below may overwrite errno.
      int err = errno;
      struct stat st{};
      // For a link opened with both O_DIRECTORY and O_NOFOLLOW, Linux may report ENOTDIR, the same
      // as for a plain file; the stat tells the two apart.
      if (err == ELOOP || (err == ENOTDIR && ::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(st.st_mode)))
        return fail(kEscapes);
      return fail(os_error(err));
    }
    held.reset(fd);
    at = fd;
  }
  return held;
}

}  // namespace

Result<UniqueFd> open_beneath(int dir_fd, const std::filesystem::path& rel, int flags, mode_t mode) {
  std::string r = rel.empty() ? "." : rel.string();
  struct open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode when nothing is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 8; ++attempt) {
    long fd = ::syscall(SYS_openat2, dir_fd, r.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno == EAGAIN) continue;  // a rename raced the lookup: look again
    if (errno == ELOOP || errno == EXDEV) return fail(kEscapes);
    // Kernels before openat2 answer ENOSYS, and some system call filters answer EPERM; the walk by
    // single names works without that call.
    if (errno == ENOSYS || errno == EPERM) return open_walking(dir_fd, rel, flags, mode);
    return fail(last_os_error());
  }
  return fail(os_error(EAGAIN));
}

Result<UniqueFd> open_resolved(const WorkspaceDir& ws, const std::filesystem::path& resolved, int flags) {
  if (!path_within(resolved, ws.canonical)) return fail(kEscapes);
  // With root /ws, /ws/a/b becomes "a/b" and /ws itself becomes ".". The check above comes first
  // because an outside path would give a relative form with "..".
  return open_beneath(ws.fd.get(), resolved.lexically_relative(ws.canonical), flags);
}

Result<EntryRef> open_entry(const WorkspaceDir& ws, std::string_view rel, Target target) {
  auto path = resolve_in_workspace(ws.canonical, rel, target);
  if (!path) return fail(path.error());
  std::filesystem::path entry = *path;
  if (target == Target::MayBeNew) {
    struct stat st{};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // Checked inside by the resolution above.
      auto canon = canonical_path(entry);
      if (!canon) return fail(canon.error());
      // Catches a link that was pointed elsewhere since the resolution.
      if (!path_within(*canon, ws.canonical)) return fail(kEscapes);
      entry = *canon;
    }
  }
  // The workspace folder itself is no entry here: the handle opened next would have to be its
  // parent, which lies outside.
  if (!entry.has_relative_path() || entry == ws.canonical || !path_within(entry, ws.canonical)) return fail(kNoParent);
  auto dir = open_resolved(ws, entry.parent_path(), O_RDONLY | O_DIRECTORY);
  if (!dir) return fail(dir.error());
  return EntryRef{std::move(*dir), entry.filename().string(), entry};
}

}  // namespace tl
