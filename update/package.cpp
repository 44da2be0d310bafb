/*
 * Replaces an installed program folder with the one inside a gzip-compressed tar package.
 * install_package makes a randomly named folder beside the install, lets unpack_package fill it
 * from the archive's app/ tree, checks the program and its version, and then swaps the two folders
 * by one exchange or by two renames. Until that swap a failure leaves the installed folder as it
 * was. remove_leftovers finds what an interrupted run left behind by its name. The archive's form
 * is checked here but not its signature, so that check has to come earlier.
 */
#include "update/package.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_write.h"
#include "base/os_error.h"
#include "core/unique_fd.h"
#include "core/workspace_paths.h"
#include "update/launcher.h"

namespace tl::update {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::string_view kNewPrefix = ".tallyleaf-new.";

Result<void> damaged(std::string_view why) { return fail("the update package is damaged: " + std::string(why)); }

// Owns the gzFile and closes it once, hence no copies. Its methods either deliver the full count
// or fail, so callers have no partial read to handle.
class GzReader {
 public:
  explicit GzReader(gzFile f) : f_(f) {}
  ~GzReader() {
    if (f_) gzclose(f_);
  }
  GzReader(const GzReader&) = delete;
  GzReader& operator=(const GzReader&) = delete;

  // Exactly n bytes, or an error (a short read is a cut-off archive).
  Result<void> read(char* out, std::size_t n) {
    while (n > 0) {
      // gzread takes an unsigned count and returns an int, so a size_t length goes over in pieces
      // of at most 1 MiB.
      unsigned chunk = n > (1u << 20) ? (1u << 20) : unsigned(n);
      int got = gzread(f_, out, chunk);
      if (got < 0) {
        int code = 0;
        const char* msg = gzerror(f_, &code);
        if (code == Z_ERRNO) return fail(last_os_error());
        return damaged(msg ? msg : "not a gzip stream");
      }
      if (got == 0) return damaged("it ends early");
      out += got;
      n -= std::size_t(got);
    }
    return {};
  }
  Result<void> skip(std::uint64_t n) {
    char buf[8192];
    while (n > 0) {
      std::size_t take = n > sizeof buf ? sizeof buf : std::size_t(n);
      if (auto r = read(buf, take); !r) return r;
      n -= take;
    }
    return {};
  }

 private:
  gzFile f_;
};

std::string field(const char* p, std::size_t n) {
  // A tar text field ends at a NUL only when it has room for one: a 100-character name fills its
  // 100 bytes.
  std::size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return std::string(p, len);
}

Result<std::uint64_t> octal(const char* p, std::size_t n) {
  // A set top bit marks the binary number form some tar writers use for values too big for octal
  // digits. It is not read here.
  if (static_cast<unsigned char>(p[0]) & 0x80) return fail(std::string("the update package is damaged: an entry is too large"));
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool any = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    if (v > (UINT64_MAX >> 3)) return fail(std::string("the update package is damaged: a bad number"));
    v = (v << 3) | std::uint64_t(p[i] - '0');
    any = true;
  }
  if (i < n && p[i] != ' ' && p[i] != '\0') return fail(std::string("the update package is damaged: a bad number"));
  // A blank field is an error, not zero. "0000644" followed by a NUL gives 420, which is octal
  // 644.
  if (!any) return fail(std::string("the update package is damaged: a bad number"));
  return v;
}

bool checksum_ok(const char* h) {
  auto stored = octal(h + 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The checksum was taken with its own eight bytes as spaces, so they count as spaces here too.
  // Bytes add as unsigned values; a signed char would give another sum for a name beyond ASCII.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  return sum == *stored;
}

// The path of a pax header's "path" record, if it has one.
std::optional<std::string> pax_path(std::string_view records) {
  // A record is "LEN key=value" and a newline, where LEN counts the whole record with its own
  // digits. For "12 path=a/b" and its newline, `space` is 2, so the text starts at 3 and is 12 - 2
  // - 2 = 8 long: "path=a/b".
  while (!records.empty()) {
    auto space = records.find(' ');
    if (space == std::string_view::npos) break;
    std::size_t len = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      len = len * 10 + std::size_t(c - '0');
    }
    // A length that does not reach past the space would make the subtraction below wrap.
    if (len <= space + 1 || len > records.size()) return std::nullopt;
    std::string_view rec = records.substr(space + 1, len - space - 2);  // without the newline
    if (rec.starts_with("path=")) return std::string(rec.substr(5));
    records.remove_prefix(len);
  }
  return std::nullopt;
}

// Splits "top/app/rest" into its parts below app/; refuses names that could
// leave the folder. Empty `rest`: app/ itself. nullopt: outside app/.
struct Place {
  std::string top;
  std::optional<std::vector<std::string>> below_app;
};

// "t-1.2/app/bin/x" gives top "t-1.2" and below_app {"bin", "x"}; "t-1.2/app/" gives an empty
// list, and "t-1.2/install.sh" none at all.
Result<Place> place_of(std::string name) {
  while (name.starts_with("./")) name.erase(0, 2);
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (name.empty() || name.front() == '/') return fail("the update package is damaged: the entry \"" + name + "\" has no place");
  // A system call reads a name only up to its first NUL, so "a/..\0x" would
  // pass the check below as one part and be used as "a/..". No control
  // character has a place in a program's file names.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return fail(std::string("the update package is damaged: an entry's name holds a control character"));
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..")
      return fail("the update package is damaged: the entry \"" + name + "\" leaves its folder");
    parts.push_back(std::move(part));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  Place p;
  p.top = parts[0];
  if (parts.size() >= 2 && parts[1] == "app") p.below_app = std::vector<std::string>(parts.begin() + 2, parts.end());
  return p;
}

// Opens the folder `parts` (all but the last) beneath `root_fd`, each level
// resolved from the root with openat2's RESOLVE_BENEATH and no links: they
// were made by this unpacking, so none may be a link, and no name can lead
// above the root whatever it holds.
Result<UniqueFd> open_parent(int root_fd, const std::vector<std::string>& parts) {
  // A copy, so the caller can close the result while root_fd stays open. For a file directly in
  // the root the loop does not run and this copy is the answer.
  UniqueFd dir(::dup(root_fd));
  if (!dir) return fail(last_os_error());
  fs::path below;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    below /= parts[i];
    auto fd = open_beneath(root_fd, below, O_RDONLY | O_DIRECTORY);
    // An archive may list a file before its folder, so missing levels are made on the way. mkdirat
    // works from the level opened in the round before.
    if (!fd && fd.error() == os_error(ENOENT)) {
      if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return fail(last_os_error());
      fd = open_beneath(root_fd, below, O_RDONLY | O_DIRECTORY);
    }
    if (!fd)
      return fail("the update package is damaged: \"" + below.string() + "\" cannot be opened in the new folder: " +
                  fd.error());
    dir = std::move(*fd);
  }
  return dir;
}

std::string random_suffix() {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char r[8];
  if (::getrandom(r, sizeof r, 0) != ssize_t(sizeof r))
    for (auto& c : r) c = static_cast<unsigned char>(::rand());
  std::string out;
  for (unsigned char c : r) out.push_back(kAlphabet[c % kAlphabet.size()]);
  return out;
}

Result<void> remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) return fail(os_error(ec));
  return {};
}

// The version an unpacked tree names as its own; nullopt when it names none
// or the file is not a short regular file.
std::optional<std::string> read_own_version(const fs::path& tree) {
  UniqueFd fd(::open((tree / kVersionFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buf[128];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  // A full buffer means the file may go on, so 127 bytes is the longest accepted. An empty file
  // names no version.
  if (n <= 0 || std::size_t(n) == sizeof buf) return std::nullopt;
  std::string v(buf, std::size_t(n));
  while (!v.empty() && (v.back() == '\n' || v.back() == ' ' || v.back() == '\r')) v.pop_back();
  return v;
}

}  // namespace

fs::path per_user_root(const fs::path& data_dir) { return data_dir / "tallyleaf"; }

InstallKind classify_install(const fs::path& exe, const fs::path& data_dir) {
  std::error_code ec;
  // Links are resolved on both sides, so a start through a link to the program compares equal to
  // its real path.
  fs::path real_exe = fs::weakly_canonical(exe, ec);
  if (ec) real_exe = exe;
  fs::path root = fs::weakly_canonical(per_user_root(data_dir), ec);
  if (!ec && !data_dir.empty() && real_exe == root / "bin" / "tallyleaf") return InstallKind::PerUser;
  auto s = real_exe.string();
  if (s.starts_with("/usr/")) return InstallKind::System;
  return InstallKind::Other;
}

// `dest` must exist; what lies below app/ goes directly into it. A failure leaves the files
// written so far, which install_package's abandon removes.
Result<void> unpack_package(const fs::path& package, const fs::path& dest) {
  UniqueFd in(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return fail(last_os_error());
  UniqueFd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return fail(last_os_error());
  // gzdopen takes the descriptor over when it succeeds; on failure `in` still owns and closes it.
  gzFile gz = gzdopen(in.get(), "rb");
  if (!gz) return fail(std::string("the update package cannot be read"));
  in.release();  // gzclose closes it
  GzReader reader(gz);

  std::optional<std::string> top;
  // Set by a long-name entry and used up by the next ordinary entry.
  std::optional<std::string> long_name;
  bool saw_app = false;
  std::uint64_t unpacked = 0;
  std::array<char, kBlock> h{};
  for (;;) {
    if (auto r = reader.read(h.data(), kBlock); !r) return r;
    // Must come before the checksum test: octal() refuses a zeroed checksum field, so the end
    // block would be reported as damage.
    if (std::all_of(h.begin(), h.end(), [](char c) { return c == 0; })) break;  // end of archive
    if (!checksum_ok(h.data())) return damaged("a header does not add up");
    auto size = octal(h.data() + 124, 12);
    if (!size) return fail(size.error());
    // Rounds up to whole blocks: 1000 bytes occupy 1024, 512 stay 512, 0 stays 0. Twelve octal
    // digits stay below 2^36, so the sum cannot overflow.
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    const char type = h[156];

    // Long names come in an entry of their own, before the entry they name.
    if (type == 'L' || type == 'x') {
      if (*size > 64 * 1024) return damaged("a name is too long");
      // The padding is read along with the name so that the next read starts at a header, then cut
      // off.
      std::string body(padded, '\0');
      if (auto r = reader.read(body.data(), padded); !r) return r;
      body.resize(*size);
      if (type == 'L') {
        long_name = field(body.data(), body.size());
      } else if (auto p = pax_path(body)) {
        long_name = *p;
      }
      continue;
    }
    if (type == 'g') {
      if (auto r = reader.skip(padded); !r) return r;
      continue;
    }

    std::string name;
    if (long_name) {
      name = *long_name;
      long_name.reset();
    } else {
      name = field(h.data(), 100);
      std::string prefix = field(h.data() + 345, 155);
      if (std::memcmp(h.data() + 257, "ustar", 5) == 0 && !prefix.empty()) name = prefix + "/" + name;
    }
    auto place = place_of(name);
    if (!place) return fail(place.error());
    if (top && *top != place->top) return damaged("it holds more than one top folder");
    top = place->top;

    const bool is_file = type == '0' || type == '\0' || type == '7';
    const bool is_dir = type == '5';
    // Links and devices stop the update, outside app/ as well. No entry can thus make a link that
    // a later entry's path would pass through.
    if (!is_file && !is_dir) return fail("the update package holds \"" + name + "\", which is neither a file nor a folder");

    // Everything the archive holds counts, unpacked or not.
    if (is_file) {
      // The header's size counts before any of the file is read. With the test after each
      // addition, the sum cannot come near wrapping.
      unpacked += *size;
      if (unpacked > kMaxUnpackedBytes) return damaged("it unpacks to more than 1 GiB");
    }
    if (!place->below_app) {  // install.sh and the like: not part of the program
      if (auto r = reader.skip(padded); !r) return r;
      continue;
    }
    const auto& parts = *place->below_app;
    if (parts.empty()) {
      if (!is_dir) return damaged("app is not a folder");
      saw_app = true;
      continue;
    }
    saw_app = true;
    auto mode = octal(h.data() + 100, 8);
    if (!mode) return fail(mode.error());
    auto parent = open_parent(root.get(), parts);
    if (!parent) return fail(parent.error());
    const std::string& leaf = parts.back();
    if (is_dir) {
      // EEXIST is no error: open_parent may have made the folder already for a file listed
      // earlier.
      if (::mkdirat(parent->get(), leaf.c_str(), 0755) != 0 && errno != EEXIST) return fail(last_os_error());
      continue;
    }
    // Executable bits are kept; set-id bits and write access for others are not.
    const mode_t file_mode = (*mode & 0111) ? 0755 : 0644;
    const std::uint64_t want = *size;
    auto written = write_file_atomic_at(
        parent->get(), leaf,
        [&](int fd) -> Result<void> {
          char buf[1 << 16];
          std::uint64_t left = want;
          while (left > 0) {
            std::size_t take = left > sizeof buf ? sizeof buf : std::size_t(left);
            if (auto r = reader.read(buf, take); !r) return r;
            if (auto w = write_fully(fd, std::string_view(buf, take)); !w) return w;
            left -= take;
          }
          // fchmod is not subject to the umask, so the mode is exactly the one chosen above.
          if (::fchmod(fd, file_mode) != 0) return fail(last_os_error());
          return {};
        },
        Existing::Refuse);
    if (!written) {
      if (written.error() == os_error(EEXIST)) return damaged("\"" + name + "\" appears twice");
      return written;
    }
    if (auto r = reader.skip(padded - want); !r) return r;
  }
  if (!saw_app) return damaged("it has no app folder");
  return {};
}

// Must not run while install_package is at work in the same parent folder: the prefix alone marks
// a new folder as a leftover, and the one being filled would go too.
void remove_leftovers(const fs::path& root) {
  std::error_code ec;
  // With nothing at `root`, a folder moved aside is the only program left.
  const bool keep_aside = !fs::exists(fs::symlink_status(root, ec));
  for (const auto& e : fs::directory_iterator(root.parent_path(), ec)) {
    auto name = e.path().filename().string();
    const bool download = name == kDownloadName ||
                          (name.starts_with(std::string(".") + kDownloadName) && is_atomic_temp_name(name));
    const bool aside = name.starts_with(kOldPrefix) && !keep_aside;
    // A new folder goes even when nothing is at `root`: it may be half unpacked, and the launcher
    // puts the old one back. A failed removal is ignored.
    if (name.starts_with(kNewPrefix) || aside || download) (void)remove_tree(e.path());
  }
}

Result<void> install_package(const fs::path& package, const fs::path& root, std::string_view version,
                             const SwapOptions& swap) {
  const fs::path parent = root.parent_path();
  // In the same parent folder, so the swap is a rename and not a copy across file systems.
  const fs::path fresh = parent / (std::string(kNewPrefix) + random_suffix());
  if (::mkdir(fresh.c_str(), 0755) != 0) return fail(last_os_error());
  // From here on each failure goes through this, which drops the new folder and passes the error
  // on.
  auto abandon = [&](Result<void> r) {
    (void)remove_tree(fresh);
    return r;
  };
  if (auto r = unpack_package(package, fresh); !r) return abandon(r);
  struct stat st{};
  const fs::path program = fresh / "bin" / "tallyleaf";
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return abandon(fail(std::string("the update package has no program in it (bin/tallyleaf)")));
  // A tree without a version gives nullopt, which equals no version, so it is refused as well.
  if (auto own = read_own_version(fresh); own != version)
    return abandon(fail("the update package is version \"" + own.value_or("(none)") + "\", not the offered " +
                        std::string(version)));
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return abandon(fail(last_os_error()));
  const std::string fresh_name = fresh.filename().string(), root_name = root.filename().string();

  bool exchange = true;
#if defined(TALLYLEAF_TEST_HOOKS)
  exchange = swap.exchange;
#endif
  // One step where the file system can: the two folders trade names.
  if (exchange) {
    // Both names must exist for an exchange. At no moment is `root` without a program folder.
    if (::renameat2(dir.get(), fresh_name.c_str(), dir.get(), root_name.c_str(), RENAME_EXCHANGE) == 0) {
      (void)::fsync(dir.get());
      (void)remove_tree(fresh);  // now the old program
      return {};
    }
    // EINVAL and ENOSYS say that the file system or the kernel has no exchange. Another error ends
    // the update; nothing has moved yet, so dropping the new folder is enough.
    if (errno != EINVAL && errno != ENOSYS) return abandon(fail(last_os_error()));
  }
  // Otherwise two renames. Between them nothing is at `root`: the launcher
  // must be in place first to put the old folder back if the process dies
  // there. A failure of the second rename puts the old one back here.
  if (auto l = ensure_launcher(root, swap.bin_dir); !l)
    return abandon(fail("the update cannot be installed safely here: " + l.error()));
  const std::string old_name = std::string(kOldPrefix) + random_suffix();
  if (::renameat(dir.get(), root_name.c_str(), dir.get(), old_name.c_str()) != 0) return abandon(fail(last_os_error()));
  (void)::fsync(dir.get());
#if defined(TALLYLEAF_TEST_HOOKS)
  if (swap.stop_between_renames) ::_exit(kStoppedBetweenRenames);
#endif
  if (::renameat(dir.get(), fresh_name.c_str(), dir.get(), root_name.c_str()) != 0) {
    // Saved before the rename back, which may overwrite errno.
    auto err = last_os_error();
    (void)::renameat(dir.get(), old_name.c_str(), dir.get(), root_name.c_str());
    return abandon(fail(err));
  }
  (void)::fsync(dir.get());
  (void)remove_tree(parent / old_name);
  // The update counts as done even if the old folder could not be removed; remove_leftovers can
  // clear it.
  return {};
}

}  // namespace tl::update
