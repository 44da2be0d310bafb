/*
 * Makes the tallyleaf command a small shell script that can start the program even after an update
 * was cut off between its two renames. ensure_launcher first decides whether the existing command
 * may be replaced, then writes the text from launcher_script, then points the menu entry at it.
 * Files that already have the right content are not rewritten.
 */
#include "update/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "base/os_error.h"
#include "core/atomic_write.h"
#include "core/unique_fd.h"

namespace tl::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDesktopFile = "applications/app.tallyleaf.desktop.desktop";

// A word for sh, in single quotes.
std::string sh_quoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, given \' and
  // reopened: it's becomes 'it'\''s'.
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::optional<std::string> read_small_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Links are resolved and missing tails allowed. A path that cannot be resolved counts as
// different, so the caller refuses it.
bool same_place(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  auto ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

Result<void> write_in(const fs::path& target, std::string_view contents, mode_t mode) {
  UniqueFd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(last_os_error());
  return write_file_atomic_at(dir.get(), target.filename().string(), [&](int fd) -> Result<void> {
    if (auto w = write_fully(fd, contents); !w) return w;
    // Sets the exact mode whatever the umask is; the launcher must be executable.
    if (::fchmod(fd, mode) != 0) return fail(last_os_error());
    return {};
  });
}

}  // namespace

// If no aside folder matches, the pattern stays literal, fails the -x test and the loop ends. mv
// -T keeps a folder from landing inside a $dest that has appeared meanwhile.
std::string launcher_script(const fs::path& root) {
  // Kept the same as the one packaging/user-install.sh writes.
  return "#!/bin/sh\n" + std::string(kLauncherMark) +
         ": starts the per-user install. An update cut off between\n"
         "# its two renames leaves the old folder aside; it goes back first.\n"
         "dest=" + sh_quoted(root.string()) + "\n"
         "if [ ! -e \"$dest\" ]; then\n"
         "  for aside in \"${dest%/*}\"/" + std::string(kOldPrefix) + "*; do\n"
         "    [ -x \"$aside/bin/tallyleaf\" ] && mv -T \"$aside\" \"$dest\" 2>/dev/null && break\n"
         "  done\n"
         "fi\n"
         "exec \"$dest/bin/tallyleaf\" \"$@\"\n";
}

Result<void> ensure_launcher(const fs::path& root, const fs::path& bin_dir) {
  if (bin_dir.empty()) return fail(std::string("there is no folder for the tallyleaf command"));
  const fs::path launcher = bin_dir / "tallyleaf";
  const std::string script = launcher_script(root);

  auto not_ours = [&] {
    return fail(launcher.string() + " is not Tallyleaf's own command, so an update cannot keep it working");
  };
  bool write = true;
  struct stat st{};
  // lstat looks at the link itself, so a dangling link is still judged by its target.
  if (::lstat(launcher.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(launcher, ec);
      // A relative target is taken from bin_dir; an absolute one replaces bin_dir in the join.
      if (ec || !same_place(bin_dir / target, root / "bin" / "tallyleaf")) return not_ours();
    } else if (S_ISREG(st.st_mode)) {
      auto text = read_small_file(launcher);
      if (!text || text->find(kLauncherMark) == std::string::npos) return not_ours();
      // A launcher with other text, such as one for another root, is rewritten.
      write = *text != script;
    } else {
      return not_ours();
    }
  } else if (errno != ENOENT) {
    return fail(last_os_error());
  } else {
    std::error_code ec;
    fs::create_directories(bin_dir, ec);
    if (ec) return fail(os_error(ec));
  }
  if (write)
    if (auto w = write_in(launcher, script, 0755); !w) return w;

  // The menu entry names the program by its full path; it names the launcher
  // instead. The launcher is written first, so a kill between leaves both
  // working.
  const fs::path desktop = root.parent_path() / kDesktopFile;
  auto entry = read_small_file(desktop);
  if (!entry) return {};
  const std::string from = "Exec=\"" + (root / "bin" / "tallyleaf").string() + "\"";
  const std::string to = "Exec=\"" + launcher.string() + "\"";
  std::string out;
  std::istringstream lines(*entry);
  bool changed = false;
  for (std::string line; std::getline(lines, line);) {
    // Whatever follows the quoted path, such as %F, is kept.
    if (line.starts_with(from)) {
      line = to + line.substr(from.size());
      changed = true;
    }
    out += line + "\n";
  }
  if (!changed) return {};
  return write_in(desktop, out, 0644);
}

}  // namespace tl::update
