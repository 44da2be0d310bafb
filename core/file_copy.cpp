/*
 * Copies open files and folders into a destination folder, and removes trees. Folders recurse
 * through copy_contents and copy_folder, which share `copying`, the set of folders on the way down
 * to the current one; file contents pass through copy_bytes. The progress pointer goes down with
 * them, and one false answer travels up as kCopyStopped. Cleaning up a folder is done once, at the
 * top: copy_folder_into removes the new tree when anything below failed.
 */
#include "core/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "core/atomic_write.h"
#include "core/folder_names.h"
#include "core/tree_listing.h"
#include "core/unique_fd.h"

namespace tl {
namespace {

using DirId = std::pair<dev_t, ino_t>;

// Copied between two looks at `progress`.
constexpr std::size_t kProgressStep = 8 << 20;

bool go_on(const CopyProgress* progress, std::uint64_t bytes) { return !progress || (*progress)(bytes); }

// Neither call is given offsets, so both move the files' own positions; when the kernel copy is
// refused, even midway, the read loop carries on from where it stopped.
Result<void> copy_bytes(int in, int out, const CopyProgress* progress) {
  bool in_kernel = true;  // copy_file_range, until the file system refuses it
  char buf[1 << 16];
  std::uint64_t unreported = 0;
  // Collects small amounts into one report: full 64 KiB reads reach the 8 MiB step on the 128th,
  // which reports 8388608 and starts again from 0.
  auto step = [&](std::size_t n) {
    unreported += n;
    if (unreported < kProgressStep) return true;
    const auto told = std::exchange(unreported, 0);
    return go_on(progress, told);
  };
  for (;;) {
    if (in_kernel) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kProgressStep, 0);
      if (n > 0) {
        if (!step(static_cast<std::size_t>(n))) return fail(kCopyStopped);
        continue;
      }
      // The rest below one step is reported at the end of the file, even if it is 0; a false
      // answer here still fails the copy.
      if (n == 0) return go_on(progress, unreported) ? Result<void>{} : fail(kCopyStopped);
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        in_kernel = false;
        continue;
      }
      return fail(last_os_error());
    }
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) return go_on(progress, unreported) ? Result<void>{} : fail(kCopyStopped);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (auto w = write_fully(out, std::string_view(buf, static_cast<std::size_t>(n))); !w) return w;
    if (!step(static_cast<std::size_t>(n))) return fail(kCopyStopped);
  }
}

Result<std::string> link_text(int dir_fd, const std::string& name) {
  std::string buf(4096, '\0');
  ssize_t n = ::readlinkat(dir_fd, name.c_str(), buf.data(), buf.size());
  if (n < 0) return fail(last_os_error());
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

Result<void> copy_folder(int src_dir, int dest_dir, const std::string& name, std::set<DirId>& copying,
                         const CopyProgress* progress);

Result<void> copy_contents(int src, int dest, std::set<DirId>& copying, const CopyProgress* progress) {
  auto names = folder_names(src);
  if (!names) return fail(names.error());
  for (const auto& name : *names) {
    // Asked with 0 bytes before each entry, so a folder of links or empty files can be stopped
    // too.
    if (!go_on(progress, 0)) return fail(kCopyStopped);
    struct stat st{};
    if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_os_error());
    if (S_ISLNK(st.st_mode)) {
      // A link that leads back to a folder being copied is a cycle.
      struct stat to{};
      if (::fstatat(src, name.c_str(), &to, 0) == 0 && S_ISDIR(to.st_mode) &&
          copying.count({to.st_dev, to.st_ino}))
        return fail(os_error(ELOOP));
      // The text is copied as it stands: a dangling link is copied too, and a relative one now
      // starts from its new place.
      auto text = link_text(src, name);
      if (!text) return fail(text.error());
      if (::symlinkat(text->c_str(), dest, name.c_str()) != 0) return fail(last_os_error());
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(::openat(src, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) return fail(last_os_error());
      if (auto r = copy_folder(sub.get(), dest, name, copying, progress); !r) return r;
    } else {
      // Pipes also come here: O_NONBLOCK keeps the open from waiting for a writer, then
      // copy_file_into refuses them and the whole folder copy fails.
      UniqueFd in(::openat(src, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!in) return fail(last_os_error());
      if (auto r = copy_file_into(in.get(), dest, name, progress); !r) return r;
    }
  }
  return {};
}

Result<void> copy_folder(int src_dir, int dest_dir, const std::string& name, std::set<DirId>& copying,
                         const CopyProgress* progress) {
  struct stat st{};
  if (::fstat(src_dir, &st) != 0) return fail(last_os_error());
  DirId id{st.st_dev, st.st_ino};
  if (!copying.insert(id).second) return fail(os_error(ELOOP));
  if (::mkdirat(dest_dir, name.c_str(), 0777) != 0) return fail(last_os_error());
  UniqueFd dest(::openat(dest_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dest) return fail(last_os_error());
  auto r = copy_contents(src_dir, dest.get(), copying, progress);
  // Taken out again on the way up, so that only enclosing folders count as a cycle, not one copied
  // earlier beside this.
  copying.erase(id);
  return r;
}

}  // namespace

Result<void> copy_file_into(int src_fd, int dest_dir, const std::string& name, const CopyProgress* progress) {
  struct stat st{};
  if (::fstat(src_fd, &st) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
  // A regular file may have been opened without blocking; reads must block.
  int fl = ::fcntl(src_fd, F_GETFL);
  if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(src_fd, F_SETFL, fl & ~O_NONBLOCK);
  return write_file_atomic_at(
      dest_dir, name,
      [&](int out) -> Result<void> {
        if (auto r = copy_bytes(src_fd, out, progress); !r) return r;
        // Keeps the permission bits without the file type: 0100644 & 07777 is 0644. Unlike the
        // mode given when a file is created, this one is not cut by the umask.
        if (::fchmod(out, st.st_mode & 07777) != 0) return fail(last_os_error());
        return {};
      },
      Existing::Refuse);
}

Result<void> copy_folder_into(int src_dir, int dest_dir, const std::string& name, const CopyProgress* progress) {
  struct stat st{};
  if (::fstat(src_dir, &st) != 0) return fail(last_os_error());
  std::set<DirId> copying{{st.st_dev, st.st_ino}};
  // A failure here returns before the cleanup below, because an existing folder of that name is
  // not this copy's to remove.
  if (::mkdirat(dest_dir, name.c_str(), 0777) != 0) return fail(last_os_error());
  Result<void> r;
  UniqueFd dest(::openat(dest_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dest) r = fail(last_os_error());
  else r = copy_contents(src_dir, dest.get(), copying, progress);
  // A failed copy leaves nothing behind: the folder is new.
  if (!r) remove_tree_at(dest_dir, name);
  return r;
}

// Children go first, as AT_REMOVEDIR only takes an empty folder. Errors are dropped: what cannot
// be removed stays.
void remove_tree_at(int dir_fd, const std::string& name) {
  struct stat st{};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    UniqueFd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub) {
      if (auto names = folder_names(sub.get()))
        for (const auto& n : *names) remove_tree_at(sub.get(), n);
    }
    ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(dir_fd, name.c_str(), 0);
  }
}

std::string numbered_name(const std::string& name, unsigned n) {
  auto ext = name_extension(name);
  // For "archive.tar.gz" the extension is "gz", so 14 - 2 - 1 = 11 characters stay as the stem and
  // n = 1 gives "archive.tar (1).gz".
  std::string stem = ext ? name.substr(0, name.size() - ext->size() - 1) : name;
  std::string out = stem + " (" + std::to_string(n) + ")";
  if (ext) out += "." + *ext;
  return out;
}

}  // namespace tl
