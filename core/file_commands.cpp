#include "core/file_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <utility>

#include "core/base64.h"
#include "core/file_io.h"
#include "core/os_error.h"
#include "core/text.h"
#include "core/workspace.h"
#include "core/workspace_bootstrap.h"
#include "core/workspace_paths.h"
#include "platform/trash.h"

namespace tl {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAlreadyExists = "already exists";
constexpr const char* kTargetIsFolder = "target is a folder";
constexpr const char* kNameTaken = "a file with that name already exists";
constexpr const char* kNotAFolder = "destination is not a folder";
constexpr const char* kIntoItself = "cannot copy a folder into itself";
constexpr const char* kNotRegular = "the source path is neither a regular file nor a symlink to a regular file";

bool lexists(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

bool is_dir_following(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> write_all(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return {};
}

Result<void> write_seq(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Replaces a user's file in place, so it keeps its identity (links to it,
// owner, permissions). Space for the new content is reserved before the old
// content is touched, so a full disk fails the write and loses nothing.
Result<void> write_in_place(const fs::path& target, std::string_view contents) {
  // O_NONBLOCK: a named pipe without a reader fails at once instead of
  // hanging the window.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return fail(last_os_error());
  auto finish = [&](Result<void> r) {
    if (::close(fd) != 0 && r) r = fail(last_os_error());
    return r;
  };
  if (!contents.empty()) {
    // File systems without fallocate simply skip the reservation.
    if (::fallocate(fd, 0, 0, static_cast<off_t>(contents.size())) != 0 &&
        (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
      return finish(fail(last_os_error()));
  }
  if (auto w = write_all(fd, contents, 0); !w) return finish(w);
  if (::ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return finish(fail(last_os_error()));
  return finish({});
}

// Writes a new file (failing if anything appeared there) with the given mode.
Result<void> copy_file_to_new(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return fail(last_os_error());
  struct stat st{};
  if (::fstat(in, &st) != 0) {
    int err = errno;
    ::close(in);
    return fail(os_error(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return fail(kNotRegular);
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return fail(os_error(err));
  }
  Result<void> result;
  bool in_kernel = true;  // copy_file_range, until the file system refuses it
  char buf[1 << 16];
  for (;;) {
    if (in_kernel) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) break;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        in_kernel = false;
        continue;
      }
      result = fail(last_os_error());
      break;
    }
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = fail(last_os_error());
      break;
    }
    if (auto w = write_seq(out, std::string_view(buf, static_cast<std::size_t>(n))); !w) {
      result = w;
      break;
    }
  }
  if (result && ::fchmod(out, st.st_mode & 07777) != 0) result = fail(last_os_error());
  if (::close(out) != 0 && result) result = fail(last_os_error());
  ::close(in);
  return result;
}

using DirId = std::pair<dev_t, ino_t>;

// Copies a folder's whole content; links are followed, so a link that leads
// back to a folder being copied would never end and is refused.
Result<void> copy_folder(const fs::path& from, const fs::path& to, std::set<DirId>& copying) {
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0) return fail(last_os_error());
  DirId id{st.st_dev, st.st_ino};
  if (!copying.insert(id).second) return fail(os_error(ELOOP));
  if (auto made = create_dir_all(to); !made) return made;
  DIR* d = ::opendir(from.c_str());
  if (!d) return fail(last_os_error());
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  for (const auto& name : names) {
    fs::path src = from / name, dst = to / name;
    Result<void> r = is_dir_following(src) ? copy_folder(src, dst, copying) : copy_file_to_new(src, dst);
    if (!r) return r;
  }
  copying.erase(id);
  return {};
}

// The last name of a path, ignoring trailing "/" and "." ("/a/b/" -> "b");
// none for "/" or a path ending in "..".
std::optional<std::string> final_name(const std::string& path) {
  std::optional<std::string> last;
  std::size_t start = 0;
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

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the stretch that needs no escaping
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

// Writes the entries of an open folder as a JSON array, depth first, straight
// into `out`: a large tree never exists as a value tree. rel_prefix is "" or
// ends with "/".
Result<void> list_folder(int dir_fd, const std::string& rel_prefix, std::string& out) {
  int fd = ::dup(dir_fd);
  if (fd < 0) return fail(last_os_error());
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Hidden entries (".tallyleaf", ".git" and "." / ".." among them) and
    // heavy folders are never shown.
    if (n[0] == '.') continue;
    std::string_view name = n;
    if (name == "node_modules" || name == "target") continue;
    names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());

  out.push_back('[');
  bool first = true;
  std::string rel;
  for (const auto& name : names) {
    struct stat st{};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
    const bool is_dir = S_ISDIR(st.st_mode);
    std::string shown = lossy_utf8(name);
    rel.assign(rel_prefix).append(shown);

    if (!first) out.push_back(',');
    first = false;
    out += "{\"name\":";
    append_json_string(out, shown);
    out += ",\"rel_path\":";
    append_json_string(out, rel);
    out += is_dir ? ",\"is_dir\":true,\"ext\":" : ",\"is_dir\":false,\"ext\":";
    if (is_dir) {
      out += "\"\"";
    } else {
      auto ext = name_extension(shown);
      append_json_string(out, ext ? to_lower_utf8(*ext) : std::string());
    }
    out += ",\"size\":";
    out += std::to_string(is_dir ? std::uint64_t{0} : static_cast<std::uint64_t>(st.st_size));
    out += ",\"modified\":";
    out += st.st_mtim.tv_sec >= 0 ? std::to_string(static_cast<std::uint64_t>(st.st_mtim.tv_sec)) : "null";
    out += ",\"children\":";
    if (is_dir) {
      int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return fail(last_os_error());
      auto r = list_folder(child, rel + "/", out);
      ::close(child);
      if (!r) return r;
    } else {
      out += "null";
    }
    out.push_back('}');
  }
  out.push_back(']');
  return {};
}

}  // namespace

std::optional<std::string> name_extension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string numbered_name(const std::string& name, unsigned n) {
  auto ext = name_extension(name);
  std::string stem = ext ? name.substr(0, name.size() - ext->size() - 1) : name;
  std::string out = stem + " (" + std::to_string(n) + ")";
  if (ext) out += "." + *ext;
  return out;
}

Result<std::string> list_files_text(const ConfigState& config) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  int fd = ::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  // Trees change little between calls: starting at the last answer's size
  // spares copying a large answer again and again while it grows.
  static std::atomic<std::size_t> last_size{0};
  std::string out;
  out.reserve(last_size.load(std::memory_order_relaxed) + last_size.load(std::memory_order_relaxed) / 8);
  auto r = list_folder(fd, "", out);
  ::close(fd);
  if (!r) return fail(r.error());
  last_size.store(out.size(), std::memory_order_relaxed);
  return out;
}

Result<Json> list_files(const ConfigState& config) {
  auto text = list_files_text(config);
  if (!text) return fail(text.error());
  return Json::parse(*text);
}

Result<std::string> read_text_file(const ConfigState& config, const std::string& rel_path) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto path = resolve_in_workspace(*root, rel_path, Target::MustExist);
  if (!path) return fail(path.error());
  struct stat st{};
  if (::stat(path->c_str(), &st) != 0) return fail(last_os_error());
  if (static_cast<std::uint64_t>(st.st_size) > kPreviewLimit)
    return fail("file too large to preview (" + std::to_string(static_cast<std::uint64_t>(st.st_size) / 1048576) +
                " MB)");
  return read_utf8_file(*path);
}

Result<std::string> read_file_base64(const ConfigState& config, const std::string& rel_path) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto path = resolve_in_workspace(*root, rel_path, Target::MustExist);
  if (!path) return fail(path.error());
  auto bytes = read_whole_file(*path);
  if (!bytes) return fail(bytes.error());
  return base64_encode(*bytes);
}

namespace {

// relParent + "/" + name without leading "/", resolved as a new entry.
Result<fs::path> new_entry_path(const fs::path& root, const std::string& rel_parent, const std::string& name) {
  std::string rel = rel_parent + "/" + name;
  rel.erase(0, rel.find_first_not_of('/') == std::string::npos ? rel.size() : rel.find_first_not_of('/'));
  auto path = resolve_in_workspace(root, rel, Target::MayBeNew);
  if (!path) return fail(path.error());
  if (lexists(*path)) return fail(kAlreadyExists);
  return path;
}

}  // namespace

Result<void> create_dir(const ConfigState& config, const std::string& rel_parent, const std::string& name) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  auto path = new_entry_path(*root, rel_parent, *trimmed);
  if (!path) return fail(path.error());
  if (::mkdir(path->c_str(), 0777) != 0) return fail(last_os_error());
  return {};
}

Result<void> create_text_file(const ConfigState& config, const std::string& rel_parent, const std::string& name,
                              const std::optional<std::string>& contents) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  std::string file_name = *trimmed;
  if (!contents && file_name.find('.') == std::string::npos) file_name += ".txt";
  auto path = new_entry_path(*root, rel_parent, file_name);
  if (!path) return fail(path.error());
  // O_EXCL: never replaces something that appeared since the check.
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_os_error());
  auto w = write_all(fd, contents.value_or(""), 0);
  if (::close(fd) != 0 && w) return fail(last_os_error());
  return w;
}

namespace {

Result<fs::path> writable_target(const ConfigState& config, const std::string& rel_path) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto path = resolve_in_workspace(*root, rel_path, Target::MayBeNew);
  if (!path) return fail(path.error());
  if (is_dir_following(*path)) return fail(kTargetIsFolder);
  return path;
}

}  // namespace

Result<void> write_text_file(const ConfigState& config, const std::string& rel_path, const std::string& contents) {
  auto path = writable_target(config, rel_path);
  if (!path) return fail(path.error());
  return write_in_place(*path, contents);
}

Result<void> write_file_base64(const ConfigState& config, const std::string& rel_path, const std::string& b64) {
  auto path = writable_target(config, rel_path);
  if (!path) return fail(path.error());
  auto bytes = base64_decode(b64);
  if (!bytes) return fail(bytes.error());
  return write_in_place(*path, *bytes);
}

Result<void> rename_entry(const ConfigState& config, const std::string& rel_path, const std::string& new_name) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  auto path = resolve_in_workspace(*root, rel_path, Target::Entry);
  if (!path) return fail(path.error());
  auto trimmed = validate_entry_name(new_name);
  if (!trimmed) return fail(trimmed.error());
  if (!path->has_parent_path() || path->parent_path() == *path) return fail(kNoParent);
  fs::path target = path->parent_path() / *trimmed;
  if (lexists(target)) return fail(kNameTaken);
  // RENAME_NOREPLACE: something that appeared since the check is never
  // overwritten.
  if (::renameat2(AT_FDCWD, path->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return fail(kNameTaken);
    if (errno != EINVAL && errno != ENOSYS) return fail(last_os_error());
    if (::rename(path->c_str(), target.c_str()) != 0) return fail(last_os_error());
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

Result<std::vector<std::string>> import_paths(const ConfigState& config, const std::string& rel_dest,
                                              const std::vector<std::string>& paths) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  std::string rel = rel_dest;
  rel.erase(0, std::min(rel.size(), rel.find_first_not_of('/')));
  auto dest = resolve_in_workspace(*root, rel, Target::MustExist);
  if (!dest) return fail(dest.error());
  if (!is_dir_following(*dest)) return fail(kNotAFolder);

  std::vector<std::string> names;
  for (const auto& source : paths) {
    if (source.find('\0') != std::string::npos) return fail(kInvalidPath);
    auto name = final_name(source);
    if (!name) continue;
    fs::path target = *dest / *name;
    std::string given = *name;
    for (unsigned n = 1; lexists(target); ++n) {
      given = numbered_name(*name, n);
      target = *dest / given;
    }
    if (is_dir_following(source)) {
      // Copying a folder into itself would copy the copy, without end.
      if (auto src = canonical_path(source); src && path_within(*dest, *src)) return fail(kIntoItself);
      std::set<DirId> copying;
      if (auto r = copy_folder(source, target, copying); !r) return fail(r.error());
    } else {
      if (auto r = copy_file_to_new(source, target); !r) return fail(r.error());
    }
    names.push_back(given);
  }
  return names;
}

}  // namespace tl
