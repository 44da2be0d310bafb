// Whole-file writes: what a crash, a rival reader and a full disk may see.
#include "core/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/os_error.h"
#include "core/file_commands.h"
#include "tests/support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Returns a set, so comparisons don't depend on the order the directory is read in. Hidden entries
// are included, which is how a leftover temporary file would show up in the checks below.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A file size limit makes the next write past it fail as a full disk would.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft limit again in the destructor.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
    // returns the error EFBIG instead, and the code under test gets to handle it.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit and the signal handler belong to the whole process, so the object must go out of
  // scope before anything else writes a larger file.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_{};
  sighandler_t old_handler_;
};

// Covers the four kinds of target a save can meet: a plain file, a symbolic link, a file with
// several hard links and a name that doesn't exist yet.
TEST(AtomicWrite, ReplacesKeepingModeLinksAndHardLinks) {
  TempDir tmp;
  write_file(tmp / "plain", "old content");
  ::chmod((tmp / "plain").c_str(), 0640);
  write_file(tmp / "real", "old");
  fs::create_symlink("real", tmp / "link");
  write_file(tmp / "shared", "old shared");
  fs::create_hard_link(tmp / "shared", tmp / "other-name");

  ASSERT_TRUE(write_file_atomic(tmp / "plain", "new"));
  ASSERT_TRUE(write_file_atomic(tmp / "link", "through the link"));
  ASSERT_TRUE(write_file_atomic(tmp / "shared", "new shared"));
  ASSERT_TRUE(write_file_atomic(tmp / "fresh", "fresh"));

  struct stat st{};
  ::stat((tmp / "plain").c_str(), &st);
  // The mask 07777 drops the file type bits and keeps the permission bits. The file was set to
  // 0640 by chmod, which the umask doesn't affect, so a replacement made with default permissions
  // would be noticed.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(tmp / "plain"), "new");
  EXPECT_TRUE(fs::is_symlink(tmp / "link")) << "the link stays a link";
  EXPECT_EQ(read_file(tmp / "real"), "through the link");
  // Read through the second name on purpose. Renaming a new file over "shared" would leave
  // "other-name" on the old inode with the old text, so finding the new text here shows that the
  // inode itself was written.
  EXPECT_EQ(read_file(tmp / "other-name"), "new shared") << "several hard links: written in place";
  EXPECT_EQ(read_file(tmp / "fresh"), "fresh");
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"plain", "real", "link", "shared", "other-name", "fresh"}))
      << "no temporary file is left";

  // The temporary name fits beside the longest name a folder can hold.
  const std::string longest(250, 'n');
  // Linux file systems commonly allow 255 bytes for a name. A dot in front plus ".tltmp" and six
  // characters adds 13 bytes, so 250 would become 263 and fail unless the temporary name is
  // shortened.
  ASSERT_TRUE(write_file_atomic(tmp / longest, "saved")) << "250-byte name";
  EXPECT_EQ(read_file(tmp / longest), "saved");
}

// One thread rewrites the document while this one keeps reading it. The two texts differ in letter
// and in length, so a cut-off file, an empty one or a blend equals neither.
TEST(AtomicWrite, ReadersNeverSeeAMix) {
  TempDir tmp;
  fs::create_directories(tmp / "ws");
  Config c;
  c.workspaceDir = (tmp / "ws").string();
  ConfigState config(c);
  const std::string a(256 << 10, 'a'), b(128 << 10, 'b');
  // The document has to exist before the reader starts, because a failed or empty first read would
  // count as torn.
  ASSERT_TRUE(write_text_file(config, "essay.tldoc", a));

  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Even rounds write b and odd rounds write a. The file starts as a, so each of the 150 writes
    // changes the content.
    for (int i = 0; i < 150; ++i) (void)write_text_file(config, "essay.tldoc", i % 2 ? a : b);
    done = true;
  });
  int reads = 0, torn = 0;
  while (!done) {
    std::string seen = read_file(tmp / "ws/essay.tldoc");
    ++reads;
    if (seen != a && seen != b) ++torn;
  }
  // The thread uses locals of this test by reference, so it must be joined before they go out of
  // scope.
  writer.join();
  EXPECT_EQ(torn, 0) << torn << " of " << reads << " reads saw a mix";
  std::printf("[ figures  ] %d reads during 150 writes, %d torn\n", reads, torn);
}

// Kills a child process at different points of a large save. Whatever the timing, the document
// must be wholly old or wholly new, and the clean-up must leave only the document.
TEST(AtomicWrite, AKilledWriterLeavesTheOldOrTheNewFile) {
  TempDir tmp;
  fs::create_directories(tmp / "ws");
  Config c;
  c.workspaceDir = (tmp / "ws").string();
  ConfigState config(c);
  // The new text is 24 MiB against 1 MiB for the old, so that the save lasts long enough for a
  // kill to land inside it.
  const std::string old_text(1 << 20, 'o'), new_text(24 << 20, 'n');
  int old_seen = 0, new_seen = 0;
  // The child gets 2000 + trial * 6000 microseconds, which is 2, 8, 14, 20, 26 and 32 ms over the
  // six trials.
  for (int trial = 0; trial < 6; ++trial) {
    // Puts the old text back, since an earlier trial may have left the new one.
    write_file(tmp / "ws/essay.md", old_text);
    // The child leaves through _exit, so it doesn't run the destructor of its copy of tmp, which
    // would act on the folder the parent still uses.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)write_text_file(config, "essay.md", new_text);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(2000 + trial * 6000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so nothing is still writing while the file is read.
    std::string seen = read_file(tmp / "ws/essay.md");
    ASSERT_TRUE(seen == old_text || seen == new_text) << "trial " << trial << ": " << seen.size() << " bytes";
    (seen == old_text ? old_seen : new_seen)++;
    // What the killed writer left beside it is cleared on the next start.
    int dir = ::open((tmp / "ws").c_str(), O_RDONLY | O_DIRECTORY);
    remove_stale_temps(dir);
    ::close(dir);
    EXPECT_EQ(names_in(tmp / "ws"), (std::set<std::string>{"essay.md"})) << "trial " << trial;
  }
  std::printf("[ figures  ] killed writers: %d left the old file, %d the new one, 0 a mix\n", old_seen, new_seen);
}

// Each save is 64 KiB against a limit of 4096 bytes, so it fails part way. It is tried on a plain
// file, on a hard-linked one and on a new name.
TEST(AtomicWrite, AFullDiskKeepsTheOldContentAndLeavesNothing) {
  TempDir tmp;
  write_file(tmp / "notes.md", "old");
  write_file(tmp / "shared", "old shared");
  fs::create_hard_link(tmp / "shared", tmp / "other-name");
  {
    FileSizeLimit limit(4096);
    const std::string big(64 << 10, 'x');
    // Error 27 is EFBIG, which shows that the save failed at the size limit and not for some other
    // reason.
    EXPECT_EQ(write_file_atomic(tmp / "notes.md", big).error(), "File too large (os error 27)");
    EXPECT_FALSE(write_file_atomic(tmp / "shared", big));
    EXPECT_FALSE(write_file_atomic(tmp / "new.md", big));
  }
  EXPECT_EQ(read_file(tmp / "notes.md"), "old");
  // The harder case: a file with several hard links is written in place, yet a failed save must
  // still leave its old text.
  EXPECT_EQ(read_file(tmp / "shared"), "old shared");
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"notes.md", "shared", "other-name"}));
}

// The table pins the exact shape of a temporary name: a leading dot, then ".tltmp" and six letters
// or digits at the end. Near misses must survive, since they could be the user's own files.
TEST(AtomicWrite, OnlyOwnTemporaryFilesCountAsDebris) {
  struct Case {
    const char* name;
    bool debris;
  } cases[] = {
      {".config.json.tltmpAb12Cd", true},
      {".todos.json.tltmp000000", true},
      {".x.tltmpAbCdE", false},     // five characters
      {".x.tltmpAb-dEf", false},    // not a random suffix
      {"config.json.tltmpAb12Cd", false},  // not hidden
      {".notes.backup", false},
      {".config.json.Ab12Cd", false},
  };
  TempDir tmp;
  for (const auto& c : cases) write_file(tmp / c.name, "x");
  // The name matches the pattern, so only the kind of entry can save this one.
  fs::create_directories(tmp / ".dir.tltmpAb12Cd");  // only files are removed
  int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
  remove_stale_temps(dir);
  ::close(dir);
  for (const auto& c : cases) {
    EXPECT_EQ(is_atomic_temp_name(c.name), c.debris) << c.name;
    // Checks the clean-up against the same table as the name test, so the two can't drift apart:
    // what counts as debris is gone, the rest is still there.
    EXPECT_EQ(fs::exists(tmp / c.name), !c.debris) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(tmp / ".dir.tltmpAb12Cd"));
}

}  // namespace
}  // namespace tl
