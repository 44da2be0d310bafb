#include "core/tree_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/os_error.h"
#include "base/text.h"
#include "core/folder_names.h"
#include "core/unique_fd.h"

namespace tl {
namespace {

// Folder handles kept open at once; deeper ones are reopened through ".."
// on the way back up.
constexpr std::size_t kOpenHandles = 32;

Result<std::vector<std::string>> shown_names(int dir_fd) {
  auto names = folder_names(dir_fd);
  if (!names) return names;
  // Hidden entries (".tallyleaf", ".git" among them) and heavy folders are
  // never shown.
  std::erase_if(*names, [](const std::string& n) { return n[0] == '.' || n == "node_modules" || n == "target"; });
  std::sort(names->begin(), names->end());
  return names;
}

struct Level {
  UniqueFd fd;  // closed while deeper levels hold the open handles
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> names;
  std::size_t next = 0;
  std::size_t written = 0;  // entries written so far (vanished ones are not)
  std::string prefix;  // rel_path of the folder plus "/", or ""
};

Result<Level> open_level(UniqueFd fd, std::string prefix) {
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
  auto names = shown_names(fd.get());
  if (!names) return fail(names.error());
  return Level{std::move(fd), st.st_dev, st.st_ino, std::move(*names), 0, 0, std::move(prefix)};
}

void write_entry_head(std::string& out, const std::string& name, const std::string& rel, const struct stat& st,
                      bool is_dir) {
  out += "{\"name\":";
  append_json_string(out, name);
  out += ",\"rel_path\":";
  append_json_string(out, rel);
  out += is_dir ? ",\"is_dir\":true,\"ext\":" : ",\"is_dir\":false,\"ext\":";
  if (is_dir) {
    out += "\"\"";
  } else {
    auto ext = name_extension(name);
    append_json_string(out, ext ? to_lower_utf8(*ext) : std::string());
  }
  out += ",\"size\":";
  out += std::to_string(is_dir ? std::uint64_t{0} : static_cast<std::uint64_t>(st.st_size));
  out += ",\"modified\":";
  out += st.st_mtim.tv_sec >= 0 ? std::to_string(static_cast<std::uint64_t>(st.st_mtim.tv_sec)) : "null";
  out += ",\"children\":";
}

}  // namespace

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

Result<void> write_tree_json(int root_fd, std::string& out) {
  int dup = ::fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return fail(last_os_error());
  auto root = open_level(UniqueFd(dup), "");
  if (!root) return fail(root.error());
  // Depth first without recursion: one level per open folder.
  std::vector<Level> levels;
  levels.push_back(std::move(*root));
  out.push_back('[');
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      out.push_back(']');
      if (levels.size() > 1) {
        out.push_back('}');
        Level& parent = levels[levels.size() - 2];
        if (!parent.fd) {
          // Back up through "..", which must still be the folder we came
          // from: a folder moved meanwhile must not lead the listing out.
          UniqueFd up(::openat(level.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
          struct stat st{};
          if (!up) return fail(last_os_error());
          if (::fstat(up.get(), &st) != 0) return fail(last_os_error());
          if (st.st_dev != parent.dev || st.st_ino != parent.ino) return fail(os_error(ESTALE));
          parent.fd = std::move(up);
        }
      }
      levels.pop_back();
      continue;
    }
    const std::string& raw = level.names[level.next++];
    // An entry removed since its folder was read is left out: the change
    // that removed it brings a listing of its own.
    struct stat st{};
    if (::fstatat(level.fd.get(), raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail(last_os_error());
    }
    const bool is_dir = S_ISDIR(st.st_mode);
    UniqueFd child;
    if (is_dir) {
      child = UniqueFd(::openat(level.fd.get(), raw.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) {
        if (errno == ENOENT) continue;
        return fail(last_os_error());
      }
    }
    std::string shown = lossy_utf8(raw);
    std::string rel = level.prefix + shown;
    if (level.written++) out.push_back(',');
    write_entry_head(out, shown, rel, st, is_dir);
    if (!is_dir) {
      out += "null}";
      continue;
    }
    auto next = open_level(std::move(child), rel + "/");
    if (!next) return fail(next.error());
    out.push_back('[');
    levels.push_back(std::move(*next));  // `level` is no longer valid
    if (levels.size() > kOpenHandles) levels[levels.size() - 1 - kOpenHandles].fd.reset();
  }
  return {};
}

std::optional<std::string> name_extension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace tl
