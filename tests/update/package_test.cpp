// Unpacking a package and swapping it in over a per-user install, on real folders.
#include "update/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

#include "tests/support/tar_builder.h"
#include "update/launcher.h"
#include "tests/support/temp_dir.h"

namespace tl::update {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TarEntry;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Every path below `dir` with its content ("/" for folders).
std::set<std::string> snapshot(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    auto rel = fs::relative(e.path(), dir).string();
    out.insert(e.is_directory() ? rel + "/" : rel + "=" + read_file(e.path()));
  }
  return out;
}

class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(root_ / "bin/tallyleaf", "old program");
    write_file(root_ / "bin/tallyleaf-core", "old core");
    write_file(root_ / "share/only-in-old", "old");
    fs::permissions(root_ / "bin/tallyleaf", fs::perms(0755));
  }
  fs::path package(const std::string& bytes) {
    write_file(dir_ / "package.tar.gz", bytes);
    return dir_ / "package.tar.gz";
  }
  std::vector<std::string> data_entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  fs::path data_ = dir_ / "data";
  fs::path root_ = data_ / "tallyleaf";
};

TEST_F(PackageInstall, ReplacesTheWholeInstallWithThePackagesAppFolder) {
  auto entries = testing::package_entries("tallyleaf-0.5.0-linux-x86_64", "new program");
  // A name past 100 bytes comes as a GNU long-name entry.
  const std::string deep = "tallyleaf-0.5.0-linux-x86_64/app/share/doc/" + std::string(80, 'd') + "/notes.txt";
  entries.push_back({deep, '0', "deep", 0644, ""});
  ASSERT_TRUE(install_package(package(testing::tar_gz(entries)), root_, "0.5.0").has_value());

  EXPECT_EQ(read_file(root_ / "bin/tallyleaf"), "new program");
  EXPECT_EQ(read_file(root_ / "bin/tallyleaf-core"), "core new program");
  EXPECT_EQ(read_file(root_ / ("share/doc/" + std::string(80, 'd') + "/notes.txt")), "deep");
  EXPECT_FALSE(fs::exists(root_ / "share/only-in-old"));
  EXPECT_FALSE(fs::exists(root_ / "install.sh"));
  EXPECT_EQ(fs::status(root_ / "bin/tallyleaf").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(root_ / "share/icons/hicolor/scalable/apps/app.tallyleaf.desktop.svg").permissions() &
                fs::perms::all,
            fs::perms(0644));
  // Nothing is left beside the install.
  EXPECT_EQ(data_entries(), std::vector<std::string>{"tallyleaf"});
}

TEST_F(PackageInstall, UnpacksWhatTheSystemTarMakes) {
  // The same packer scripts/package.sh uses, long names and all.
  const fs::path stage = dir_ / "stage/tallyleaf-0.5.0-linux-x86_64";
  write_file(stage / "app/bin/tallyleaf", "tar program");
  fs::permissions(stage / "app/bin/tallyleaf", fs::perms(0755));
  write_file(stage / "app/share/icons/hicolor/512x512/apps/app.tallyleaf.desktop.with.a.long.name.for.the.header.png",
             "png");
  write_file(stage / "app/share/tallyleaf/version", "0.5.0\n");
  write_file(stage / "install.sh", "#!/bin/sh\n");
  const std::string cmd = "tar -C '" + (dir_ / "stage").string() + "' --owner=0 --group=0 -czf '" +
                          (dir_ / "package.tar.gz").string() + "' tallyleaf-0.5.0-linux-x86_64";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(install_package(dir_ / "package.tar.gz", root_, "0.5.0").has_value());
  EXPECT_EQ(read_file(root_ / "bin/tallyleaf"), "tar program");
  EXPECT_TRUE(fs::exists(root_ / "share/icons/hicolor/512x512/apps/app.tallyleaf.desktop.with.a.long.name.for.the.header.png"));
  EXPECT_EQ(data_entries(), std::vector<std::string>{"tallyleaf"});
}

TEST_F(PackageInstall, RefusesABadPackageAndChangesNothing) {
  const std::string top = "tallyleaf-0.5.0-linux-x86_64";
  auto with = [&](TarEntry extra) {
    auto e = testing::package_entries(top, "new program");
    e.insert(e.begin() + 3, extra);
    return testing::tar_gz(e);
  };
  auto without_program = [&] {
    auto e = testing::package_entries(top, "new program");
    e.erase(e.begin() + 3);
    return testing::tar_gz(e);
  };
  const std::string good = testing::tar_gz(testing::package_entries(top, "new program"));
  // A pax header naming the next entry: a NUL inside it ends the name for
  // the system, not for the archive.
  auto pax_named = [&](const std::string& path) {
    const std::string record = " path=" + path + "\n";
    std::size_t len = record.size() + 1;
    while (std::to_string(len).size() + record.size() != len) ++len;
    auto e = testing::package_entries(top, "new program");
    e.insert(e.begin() + 3, {top + "/pax", 'x', std::to_string(len) + record, 0644, ""});
    e.insert(e.begin() + 4, {top + "/placeholder", '0', "planted", 0644, ""});
    return testing::tar_gz(e);
  };
  // Files outside app/ are never written, but count towards the limit: a
  // header claiming more than 1 GiB fails before anything is read.
  auto oversized_outside_app = [&] {
    auto e = testing::package_entries(top, "new program");
    e.push_back({top + "/big.bin", '0', "", 0644, ""});
    auto raw = testing::tar_bytes(e);
    const std::size_t at = raw.size() - 1024 - 512;
    raw.replace(at, 512, testing::tar_header(top + "/big.bin", '0', (std::size_t{1} << 30) + 1, 0644, ""));
    return testing::gzip_bytes(raw);
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"a name climbing out", with({top + "/app/../../evil", '0', "x", 0644, ""}), "leaves its folder"},
      {"an absolute name", with({"/tmp/evil", '0', "x", 0644, ""}), "has no place"},
      {"a symbolic link", with({top + "/app/bin/link", '2', "", 0777, "/etc/passwd"}), "neither a file nor a folder"},
      {"a hard link", with({top + "/app/bin/hard", '1', "", 0644, top + "/install.sh"}), "neither a file nor a folder"},
      {"a named pipe", with({top + "/app/bin/fifo", '6', "", 0644, ""}), "neither a file nor a folder"},
      {"a second top folder", with({"other/app/bin/x", '0', "x", 0644, ""}), "more than one top folder"},
      {"the same file twice", with({top + "/app/bin/tallyleaf-core", '0', "twice", 0755, ""}), "appears twice"},
      {"no program", without_program(), "no program in it"},
      // The unpacked program is the version that was offered, or nothing is swapped.
      {"an older program inside", testing::tar_gz(testing::package_entries(top, "old program", "0.4.0")),
       "is version \"0.4.0\", not the offered 0.5.0"},
      {"no version named", testing::tar_gz([&] {
         auto e = testing::package_entries(top, "new program");
         e.erase(e.end() - 2);
         return e;
       }()), "is version \"(none)\""},
      {"a NUL in a pax name", pax_named(top + "/app/..\0x/..\0x/planted"s), "control character"},
      {"a line break in a name", with({top + "/app/bin/a\nb", '0', "x", 0644, ""}), "control character"},
      {"over 1 GiB outside app", oversized_outside_app(), "more than 1 GiB"},
      {"no app folder", testing::tar_gz({{top + "/install.sh", '0', "#!/bin/sh\n", 0755, ""}}), "no app folder"},
      {"a cut-off archive", good.substr(0, good.size() / 2), "damaged"},
      {"not gzip at all", std::string(4096, 'x'), "damaged"},
      {"a bad header checksum", testing::gzip_bytes([&] {
         auto raw = testing::tar_bytes(testing::package_entries(top, "new program"));
         raw[512 * 2 + 10] ^= 1;
         return raw;
       }()), "does not add up"},
  };
  const auto before = snapshot(root_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = install_package(package(c.bytes), root_, "0.5.0");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(snapshot(root_), before);
    EXPECT_EQ(data_entries(), std::vector<std::string>{"tallyleaf"});
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "planted"));
    EXPECT_FALSE(fs::exists(data_ / "planted"));
  }
}

TEST_F(PackageInstall, LeftoversOfAnInterruptedInstallAreRemoved) {
  write_file(data_ / ".tallyleaf-new.abc123/bin/tallyleaf", "half");
  write_file(data_ / ".tallyleaf-old.4242/bin/tallyleaf", "older");
  write_file(data_ / ".tallyleaf-update.tar.gz", "verified but not unpacked");
  write_file(data_ / "..tallyleaf-update.tar.gz.tltmpAb12Cd", "half a download");
  write_file(data_ / "keep-me", "user file");
  write_file(data_ / ".other.tltmpAb12Cd", "another program's file");
  remove_leftovers(root_);
  EXPECT_EQ(data_entries(), (std::vector<std::string>{".other.tltmpAb12Cd", "keep-me", "tallyleaf"}));
}

// What a command prints, standard error included.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return "(popen failed)";
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string sh_word(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the menu entry starts, run as a desktop would (its Exec line's first
// quoted word), with a file to open.
std::string start_from_menu(const fs::path& desktop_file) {
  const std::string entry = read_file(desktop_file);
  const auto at = entry.find("\nExec=\"");
  if (at == std::string::npos) return "(no Exec line)";
  const auto start = at + 7;
  const std::string program = entry.substr(start, entry.find('"', start) - start);
  return output_of(sh_word(program) + " notes.tlgraph");
}

#if defined(TALLYLEAF_TEST_HOOKS)
// Where the file system cannot trade two folders' names in one step (NFS,
// some FUSE mounts), the swap is two renames. The install is as the per-user
// install script made it before it wrote a launcher: the command a link to
// the program, the menu entry naming the program.
class TwoRenameSwap : public PackageInstall {
 protected:
  void SetUp() override {
    PackageInstall::SetUp();
    write_file(root_ / "bin/tallyleaf", "#!/bin/sh\necho old \"$@\"\n");
    fs::create_directories(bin_);
    fs::create_symlink(root_ / "bin/tallyleaf", bin_ / "tallyleaf");
    write_file(desktop_, "[Desktop Entry]\nName=Tallyleaf\nExec=\"" + (root_ / "bin/tallyleaf").string() +
                             "\" %F\nIcon=app.tallyleaf.desktop\n");
  }
  fs::path new_package() {
    return package(testing::tar_gz(
        testing::package_entries("tallyleaf-0.5.0-linux-x86_64", "#!/bin/sh\necho new \"$@\"\n")));
  }
  SwapOptions two_renames(bool stop) const { return {bin_, false, stop}; }
  // The install in a child process, as the updater runs it.
  int install_in_child(const fs::path& pkg, bool stop) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(install_package(pkg, root_, "0.5.0", two_renames(stop)) ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path bin_ = dir_ / "home/.local/bin";
  fs::path desktop_ = data_ / "applications/app.tallyleaf.desktop.desktop";
};

TEST_F(TwoRenameSwap, AKillBetweenTheRenamesStillLeavesAProgramToStart) {
  // A relative link to the program counts as the install's own as well.
  fs::remove(bin_ / "tallyleaf");
  fs::create_symlink(fs::relative(root_ / "bin/tallyleaf", bin_), bin_ / "tallyleaf");
  const auto pkg = new_package();
  ASSERT_EQ(install_in_child(pkg, /*stop=*/true), kStoppedBetweenRenames);
  // The moment a kill can hit: nothing at the install's path.
  ASSERT_FALSE(fs::exists(root_));
  // The command and the menu entry were made the launcher before the first rename.
  EXPECT_EQ(read_file(bin_ / "tallyleaf"), launcher_script(root_));
  EXPECT_NE(read_file(desktop_).find("Exec=\"" + (bin_ / "tallyleaf").string() + "\" %F\n"), std::string::npos);
  // Cleaning up beside the install keeps the only program there is.
  remove_leftovers(root_);

  EXPECT_EQ(start_from_menu(desktop_), "old notes.tlgraph\n");
  EXPECT_EQ(read_file(root_ / "share/only-in-old"), "old");
  EXPECT_EQ(output_of(sh_word((bin_ / "tallyleaf").string()) + " again"), "old again\n");

  // The next update goes through, and the launcher starts the new program.
  remove_leftovers(root_);
  ASSERT_EQ(install_in_child(pkg, /*stop=*/false), 0);
  EXPECT_EQ(start_from_menu(desktop_), "new notes.tlgraph\n");
  EXPECT_FALSE(fs::exists(root_ / "share/only-in-old"));
  EXPECT_EQ(data_entries(), (std::vector<std::string>{"applications", "tallyleaf"}));
}

TEST_F(TwoRenameSwap, ACommandOfTheUsersOwnStopsTheUpdateWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void()> make;
  } const cases[] = {
      {"a script of their own", [&] { write_file(bin_ / "tallyleaf", "#!/bin/sh\necho mine\n"); }},
      {"a link elsewhere", [&] { fs::create_symlink("/usr/bin/true", bin_ / "tallyleaf"); }},
  };
  const auto pkg = new_package();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(bin_ / "tallyleaf");
    c.make();
    const auto before = snapshot(dir_.path());
    auto r = install_package(pkg, root_, "0.5.0", two_renames(false));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("is not Tallyleaf's own command"), std::string::npos) << r.error();
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}
#endif

// The per-user install script writes the same launcher as the updater and
// points the menu entry at it; a quote in the path stays one word.
TEST(UserInstallScript, WritesTheLauncherTheUpdaterWrites) {
  TempDir dir;
  const fs::path home = dir / "home", data = dir / "it's data", stage = dir / "tallyleaf-0.5.0";
  write_file(stage / "app/bin/tallyleaf", "#!/bin/sh\necho installed \"$@\"\n");
  fs::permissions(stage / "app/bin/tallyleaf", fs::perms(0755));
  write_file(stage / "app/share/applications/app.tallyleaf.desktop.desktop",
             "[Desktop Entry]\nName=Tallyleaf\nExec=tallyleaf %F\n");
  write_file(stage / "app/share/mime/packages/app.tallyleaf.desktop.xml",
             "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\"/>\n");
  fs::copy_file(TALLYLEAF_USER_INSTALL_SCRIPT, stage / "install.sh");
  fs::create_directories(home);
  const std::string cmd = "HOME=" + sh_word(home.string()) + " XDG_DATA_HOME=" + sh_word(data.string()) +
                          " bash " + sh_word((stage / "install.sh").string()) + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  const fs::path root = data / "tallyleaf", launcher = home / ".local/bin/tallyleaf";
  EXPECT_EQ(read_file(launcher), launcher_script(root));
  EXPECT_EQ(start_from_menu(data / "applications/app.tallyleaf.desktop.desktop"), "installed notes.tlgraph\n");
  // With the folder moved aside by a cut-off update, the launcher puts it back.
  fs::rename(root, data / ".tallyleaf-old.x1");
  EXPECT_EQ(output_of(sh_word(launcher.string()) + " back"), "installed back\n");
  EXPECT_TRUE(fs::exists(root / "bin/tallyleaf"));
  // The updater finds its own launcher in place and leaves it.
  const auto written = fs::last_write_time(launcher);
  ASSERT_TRUE(ensure_launcher(root, launcher.parent_path()).has_value());
  EXPECT_EQ(fs::last_write_time(launcher), written);
}

TEST(InstallKind, NamesWhoOwnsTheProgram) {
  TempDir dir;
  const fs::path data = dir / "share";
  write_file(data / "tallyleaf/bin/tallyleaf", "p");
  fs::create_symlink(data, dir / "link-to-share");
  struct Case {
    fs::path exe;
    fs::path data;
    InstallKind kind;
  } const cases[] = {
      {data / "tallyleaf/bin/tallyleaf", data, InstallKind::PerUser},
      {data / "tallyleaf/bin/tallyleaf", dir / "link-to-share", InstallKind::PerUser},
      {data / "tallyleaf/bin/tallyleaf-core", data, InstallKind::Other},
      {"/usr/bin/tallyleaf", data, InstallKind::System},
      {"/home/someone/src/tallyleaf/build/app/tallyleaf", data, InstallKind::Other},
      {data / "tallyleaf/bin/tallyleaf", "", InstallKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe.string() + " with data " + c.data.string());
    EXPECT_EQ(classify_install(c.exe, c.data), c.kind);
  }
}

}  // namespace
}  // namespace tl::update
