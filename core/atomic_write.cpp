/*
 * Replaces files by filling a temporary one in the same folder and moving it over the target.
 * write_file_atomic() resolves links and opens the folder, then write_file_atomic_at() does the
 * work: make_temp(), the fill callback, then either copy_in_place() or permissions, flush and
 * rename. Failures after the temporary exists pass through one lambda that removes it. What a
 * killed process leaves behind is recognised by its name and deleted by remove_stale_temps().
 */
#include "core/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"
#include "core/unique_fd.h"

namespace tl {
namespace {

// is_atomic_temp_name() relies on this mark, the random length and the alphabet, so a change here
// means leftovers with the old pattern are no longer recognised.
constexpr std::string_view kTempMark = ".tltmp";
constexpr std::size_t kTempRandom = 6;
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".<name>.tltmpXXXXXX", the name cut so that even a 255-byte name has room.
std::string temp_name(const std::string& name) {
  unsigned char random[kTempRandom];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Weaker randomness is enough here, because O_EXCL in make_temp() detects a name already in
    // use.
    for (auto& r : random) r = static_cast<unsigned char>(::rand());
  }
  // 255 - 1 - 6 - 6 leaves 242 bytes for the name, so the longest result is exactly 255.
  std::size_t room = kNameMax - 1 - kTempMark.size() - kTempRandom;
  // Built by appending: GCC 12 at -O3 misreads "." + std::string as an
  // overlapping copy (-Wrestrict).
  std::string out(1, '.');
  out.append(name, 0, room);
  out += kTempMark;
  for (unsigned char r : random) out.push_back(kAlphabet[r % kAlphabet.size()]);
  return out;
}

struct Temp {
  UniqueFd fd;
  std::string name;
};

Result<Temp> make_temp(int dir_fd, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tmp = temp_name(name);
    // O_EXCL guarantees a newly created file, never an existing one or a link. The mode 0666 is
    // narrowed by the umask, which gives a brand-new target its usual permissions.
    int fd = ::openat(dir_fd, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return Temp{UniqueFd(fd), tmp};
    // Only a name collision is worth another try; a full disk or a missing permission would fail
    // again.
    if (errno != EEXIST) return fail(last_os_error());
  }
  return fail(os_error(EEXIST));
}

// Copies the finished temporary file into the target itself, for a target
// whose identity must stay (several hard links, or not a regular file).
// Space is reserved before the old content is touched, so a full disk fails
// the write and loses nothing.
Result<void> copy_in_place(int dir_fd, const std::string& name, int from) {
  // O_NONBLOCK: a named pipe without a reader fails at once instead of
  // hanging the caller.
  UniqueFd out(::openat(dir_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!out) return fail(last_os_error());
  struct stat st{};
  if (::fstat(out.get(), &st) != 0) return fail(last_os_error());
  const off_t size = ::lseek(from, 0, SEEK_END);
  if (size < 0) return fail(last_os_error());
  const bool regular = S_ISREG(st.st_mode);
  // Only lack of space or a size limit stops the write. Other errors, such as a file system
  // without fallocate, are passed over and the copy goes ahead.
  if (regular && size > 0 && ::fallocate(out.get(), 0, 0, size) != 0 &&
      (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
    return fail(last_os_error());
  char buf[1 << 16];
  off_t pos = 0;
  while (pos < size) {
    ssize_t n = ::pread(from, buf, sizeof buf, pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      // Pipes and devices have no offsets, so they get a plain write. A short write advances chunk
      // and pos together, so the next pread starts where the output stopped.
      ssize_t w = regular ? ::pwrite(out.get(), chunk.data(), chunk.size(), pos) : ::write(out.get(), chunk.data(), chunk.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error());
      }
      chunk.remove_prefix(static_cast<std::size_t>(w));
      pos += w;
    }
  }
  if (regular) {
    // The file was opened without O_TRUNC, so the tail of longer old content is cut only now,
    // after the new bytes are in.
    if (::ftruncate(out.get(), size) != 0) return fail(last_os_error());
    if (::fsync(out.get()) != 0) return fail(last_os_error());
  }
  // Closed by hand because some file systems report write errors only at close, and a destructor
  // could not return them.
  int fd = out.release();
  if (::close(fd) != 0) return fail(last_os_error());
  return {};
}

}  // namespace

Result<void> write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    // write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> write_file_atomic_at(int dir_fd, const std::string& name, const FillFile& fill, Existing existing) {
  struct stat st{};
  bool exists = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return fail(last_os_error());
  if (exists && existing == Existing::Refuse) return fail(os_error(EEXIST));
  if (exists && S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
  // A rename would detach the other hard links, or put a regular file where a pipe or device was.
  // A symbolic link is excluded, because here the link itself is replaced.
  const bool in_place = exists && !S_ISLNK(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink > 1);

  auto temp = make_temp(dir_fd, name);
  if (!temp) return fail(temp.error());
  // The error is built as the argument, before unlinkat runs, so the cleanup cannot overwrite its
  // errno.
  auto discard = [&](Result<void> r) {
    ::unlinkat(dir_fd, temp->name.c_str(), 0);
    return r;
  };
  if (auto filled = fill(temp->fd.get()); !filled) return discard(filled);
  // The temporary is removed on success too, since only its content was needed.
  if (in_place) return discard(copy_in_place(dir_fd, name, temp->fd.get()));

  if (exists && S_ISREG(st.st_mode)) {
    // Owner first: changing it clears set-id bits, which the mode then restores.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)::fchown(temp->fd.get(), st.st_uid, st.st_gid);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    if (::fchmod(temp->fd.get(), st.st_mode & 07777) != 0) return discard(fail(last_os_error()));
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the name
  // pointing at an empty or partial file.
  if (::fsync(temp->fd.get()) != 0) return discard(fail(last_os_error()));
  if (::close(temp->fd.release()) != 0) return discard(fail(last_os_error()));

  if (existing == Existing::Replace) {
    if (::renameat(dir_fd, temp->name.c_str(), dir_fd, name.c_str()) != 0) return discard(fail(last_os_error()));
  } else if (::renameat2(dir_fd, temp->name.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    // These two errors mean the flag is unsupported. Others, such as EEXIST for a name taken since
    // the first check, are final.
    if (errno != EINVAL && errno != ENOSYS) return discard(fail(last_os_error()));
    // File systems without the flag: a hard link never replaces either.
    if (::linkat(dir_fd, temp->name.c_str(), dir_fd, name.c_str(), 0) != 0) return discard(fail(last_os_error()));
    ::unlinkat(dir_fd, temp->name.c_str(), 0);
  }
  // Makes the rename itself durable; a handle opened only for paths cannot.
  (void)::fsync(dir_fd);
  return {};
}

Result<void> write_file_atomic_at(int dir_fd, const std::string& name, std::string_view contents,
                                  Existing existing) {
  // The lambda holds only a view, which is enough because fill runs before this call returns.
  return write_file_atomic_at(dir_fd, name, [contents](int fd) { return write_fully(fd, contents); }, existing);
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view contents) {
  // Follows a link chain by hand: a dangling link still names where the
  // file belongs.
  std::filesystem::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Up to 40 links are followed; another one is treated as a loop.
    if (hops == 40) return fail(os_error(ELOOP));
    char buf[4096];
    ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
    if (n < 0) return fail(last_os_error());
    std::filesystem::path link(std::string(buf, static_cast<std::size_t>(n)));
    // A relative link counts from the folder that holds it: "/a/b" pointing to "../c/d" becomes
    // "/a/../c/d".
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  // A bare file name has an empty parent path, which open would refuse, so "." stands in.
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dfd) return fail(last_os_error());
  return write_file_atomic_at(dfd.get(), target.filename().string(), contents);
}

bool is_atomic_temp_name(std::string_view name) {
  const std::size_t tail = kTempMark.size() + kTempRandom;
  // At least 13 bytes are needed, which also keeps front() and the substr below in range.
  // ".notes.tltmpAb12Cd" passes; without the leading dot it does not.
  if (name.size() < 1 + tail || name.front() != '.') return false;
  std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kTempMark.size()) != kTempMark) return false;
  for (char c : end.substr(kTempMark.size()))
    if (!is_alnum(c)) return false;
  return true;
}

std::size_t remove_stale_temps(int dir_fd) {
  // fdopendir takes over its descriptor and closedir closes it, so a second one is opened and the
  // caller's dir_fd stays open.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (dirent* e = ::readdir(d)) {
    if (!is_atomic_temp_name(e->d_name)) continue;
    struct stat st{};
    // Only regular files are deleted; a folder or link with a matching name stays.
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dir_fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace tl
