// The updater against a local HTTPS update service: what it offers, what it
// installs, and that every refused update leaves the install as it was.
#include "update/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "core/base64.h"
#include "base/json.h"
#include "core/worker_pool.h"
#include "tests/support/minisign_signer.h"
#include "tests/support/tar_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_server.h"

namespace tl::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::SigningKey;
using testing::TempDir;
using testing::write_file;

// Each test gets its own temporary folder holding a 0.4.1 install in data_ and a local server that
// serves files from srv_. Tests steer the service by writing files below srv_, and judge a refused
// update by comparing data_listing() from before and after the call.
class Updater : public ::testing::Test {
 protected:
  // The server has to exist before the settings are filled, because the host and the CA file come
  // from it. Both of its folders are made first.
  void SetUp() override {
    fs::create_directories(srv_);
    fs::create_directories(certs_);
    write_file(data_ / "tallyleaf/bin/tallyleaf", "program 0.4.1");
    // The install test expects this file to be gone afterwards, which tells a replaced folder from
    // one that was merely written over.
    write_file(data_ / "tallyleaf/share/marker", "0.4.1");
    server_ = std::make_unique<testing::UpdateServer>(srv_, certs_);
    settings_.host = server_->host();
    settings_.ca_file = server_->ca_file();
    settings_.public_key = key_.public_key_setting();
    settings_.running_version = "0.4.1";
    settings_.arch = "x86_64";
    // An exe at tallyleaf/bin/tallyleaf below data_dir is what makes this a per-user install.
    // Tests that point exe elsewhere get an offer that is not installable, or a refusal.
    settings_.exe = data_ / "tallyleaf/bin/tallyleaf";
    settings_.data_dir = data_;
  }

  // The architecture and running version in this path must match settings_.arch and
  // settings_.running_version, or the updater's request finds no manifest and gets a 404.
  fs::path manifest_path() const { return srv_ / "updates/linux/x86_64/0.4.1"; }

  // Puts a package and its manifest on the server; `signed_bytes` is what the
  // signature covers (the package itself unless a test says otherwise).
  // The trusted comment names the version, the architecture and the file, as
  // scripts/package.sh signs it, unless a test says otherwise.
  void publish(const std::string& version, const std::string& package, const SigningKey& key,
               std::optional<std::string> signed_bytes = std::nullopt, const std::string& scheme = "https",
               std::optional<std::string> comment = std::nullopt) {
    // The same name goes into the served path, the manifest's url and the default signed comment.
    // A good update needs all three to agree, so cases that want a mismatch pass their own
    // comment.
    const std::string file = "tallyleaf-" + version + ".tar.gz";
    write_file(srv_ / ("pkg/" + file), package);
    Json m = {{"version", version},
              {"notes", "Notes for " + version},
              {"url", scheme + "://" + server_->host() + "/pkg/" + file},
              {"signature", base64_encode(key.sign(signed_bytes.value_or(package),
                                                   comment.value_or(signed_comment(version, "x86_64", file))))}};
    write_file(manifest_path(), m.dump());
  }
  // The fields are separated by tabs. The updater holds version, arch and file against the offer,
  // so a test changes one argument to make exactly that comparison fail.
  static std::string signed_comment(const std::string& version, const std::string& arch, const std::string& file) {
    return "timestamp:1700000000\tversion:" + version + "\tarch:" + arch + "\tfile:" + file;
  }
  // The program's content carries its version, so reading the installed file shows which package
  // it came from: "program 0.5.0" for 0.5.0.
  static std::string package_of(const std::string& version) {
    return testing::tar_gz(testing::package_entries("tallyleaf-" + version + "-linux-x86_64", "program " + version));
  }
  // Files are listed as path=content and folders as the bare path, so an added, removed or edited
  // file changes the set. The walk starts at data_ rather than at the install, so a download left
  // beside it shows up too.
  std::set<std::string> data_listing() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data_))
      out.insert(fs::relative(e.path(), data_).string() + (e.is_regular_file() ? "=" + read_file(e.path()) : ""));
    return out;
  }

  // dir_ comes first because the paths below are built from it. Members are destroyed in reverse
  // order, so the server is gone before its folders are.
  TempDir dir_;
  fs::path srv_ = dir_ / "srv";
  fs::path certs_ = dir_ / "certs";
  fs::path data_ = dir_ / "data";
  SigningKey key_ = SigningKey::generate();
  std::unique_ptr<testing::UpdateServer> server_;
  UpdaterSettings settings_;
};

TEST_F(Updater, OffersANewerVersionAndSaysWhetherItCanInstallIt) {
  publish("0.5.0", package_of("0.5.0"), key_);
  auto offer = check_for_update(settings_);
  ASSERT_TRUE(offer) << offer.error();
  // The outer result says whether the check itself worked, the inner optional whether there is
  // something newer. Both need testing before the offer is read.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.5.0");
  EXPECT_EQ((*offer)->notes, "Notes for 0.5.0");
  EXPECT_TRUE((*offer)->installable);

  // The service still answers the same. With just the exe changed, the offer is still made but can
  // no longer be installed from here.
  settings_.exe = "/usr/bin/tallyleaf";
  offer = check_for_update(settings_);
  ASSERT_TRUE(offer && offer->has_value());
  EXPECT_FALSE((*offer)->installable);
}

TEST_F(Updater, FindsNothingWithoutAHostOrWhenTheServiceHasNothingNewer) {
  publish("0.5.0", package_of("0.5.0"), key_);
  // With 0.5.0 published, an empty host must still give a successful check without an offer, not
  // an error.
  auto quiet = settings_;
  quiet.host = "";
  auto none = check_for_update(quiet);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  // A .status file beside a served file sets the HTTP status of the answer. 204 counts as nothing
  // newer even though the 0.5.0 manifest is still in place.
  write_file(manifest_path().string() + ".status", "204");
  none = check_for_update(settings_);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());
}

TEST_F(Updater, CheckRefusesAnOlderVersionAndAnswersThatAreNotManifests) {
  // 0.4.0 is offered to a running 0.4.1. That is reported as an error, unlike the empty result for
  // a service with nothing newer.
  publish("0.4.0", package_of("0.4.0"), key_);
  auto older = check_for_update(settings_);
  ASSERT_FALSE(older);
  EXPECT_NE(older.error().find("not newer"), std::string::npos) << older.error();

  write_file(manifest_path(), "<html>maintenance</html>");
  EXPECT_FALSE(check_for_update(settings_));
  fs::remove(manifest_path());
  auto missing = check_for_update(settings_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the update service answered HTTP 404");
}

TEST_F(Updater, InstallsAVerifiedPackageOverThePerUserInstall) {
  publish("0.5.0", package_of("0.5.0"), key_);
  auto program = install_update(settings_);
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(*program, data_ / "tallyleaf/bin/tallyleaf");
  EXPECT_EQ(read_file(*program), "program 0.5.0");
  EXPECT_FALSE(fs::exists(data_ / "tallyleaf/share/marker"));
  // Neither the download nor the old files stay behind.
  std::vector<std::string> top;
  // Directory order is unspecified, but no sorting is needed because the expected list has a
  // single name.
  for (const auto& e : fs::directory_iterator(data_)) top.push_back(e.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"tallyleaf"});
}

// Each case names part of the error it expects, so an update refused for some other reason fails
// the test instead of passing by luck.
TEST_F(Updater, RefusesEveryBadUpdateBeforeTheInstallChanges) {
  const SigningKey other = SigningKey::generate();
  const std::string pkg = package_of("0.5.0");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  };
  const Case cases[] = {
      {"a signature over other bytes", [&] { publish("0.5.0", pkg, key_, pkg + "x"); },
       "does not match the downloaded file"},
      {"a package signed with another key", [&] { publish("0.5.0", pkg, other); }, "not the trusted key"},
      {"a truncated download",
       [&] {
         publish("0.5.0", pkg, key_);
         // The .truncate file tells the server how many bytes to send, here half the package. The
         // manifest and signature stay good, so the short download is the one thing wrong.
         write_file(srv_ / "pkg/tallyleaf-0.5.0.tar.gz.truncate", std::to_string(pkg.size() / 2));
       },
       "download is incomplete"},
      {"an older version", [&] { publish("0.4.0", package_of("0.4.0"), key_); }, "is not newer than the running 0.4.1"},
      {"the running version again", [&] { publish("0.4.1", package_of("0.4.1"), key_); }, "is not newer"},
      {"a package address that is not https", [&] { publish("0.5.0", pkg, key_, std::nullopt, "http"); },
       "not an https address"},
      // A validly signed older package offered as a newer version: the
      // signature names what it was made for.
      {"an older package offered as newer",
       [&] { publish("9.9.9", package_of("0.4.0"), key_, std::nullopt, "https",
                     signed_comment("0.4.0", "x86_64", "tallyleaf-0.4.0.tar.gz")); },
       "signature is for version \"0.4.0\", not \"9.9.9\""},
      {"a package for another machine",
       [&] { publish("0.5.0", pkg, key_, std::nullopt, "https",
                     signed_comment("0.5.0", "aarch64", "tallyleaf-0.5.0.tar.gz")); },
       "signature is for architecture \"aarch64\", not \"x86_64\""},
      {"a package signed under another name",
       [&] { publish("0.5.0", pkg, key_, std::nullopt, "https",
                     signed_comment("0.5.0", "x86_64", "tallyleaf-0.5.0-beta.tar.gz")); },
       "signature is for file \"tallyleaf-0.5.0-beta.tar.gz\""},
      {"a signature that names no version",
       [&] { publish("0.5.0", pkg, key_, std::nullopt, "https", "timestamp:0\tfile:tallyleaf-0.5.0.tar.gz"); },
       "does not name its version"},
      {"a trusted comment changed after signing",
       [&] {
         publish("0.5.0", pkg, key_);
         Json m = Json::parse(read_file(manifest_path()));
         // The signature is made for 0.4.0 and its text then edited to 0.5.0; both strings are 13
         // characters long. The package's own signature still holds and the comment now fits the
         // offer, so the refusal has to come from verifying the comment.
         std::string sig = key_.sign(pkg, signed_comment("0.4.0", "x86_64", "tallyleaf-0.5.0.tar.gz"));
         sig = sig.replace(sig.find("version:0.4.0"), 13, "version:0.5.0");
         m["signature"] = base64_encode(sig);
         write_file(manifest_path(), m.dump());
       },
       "trusted comment does not verify"},
      {"a signed package whose program is another version",
       [&] { publish("0.5.0", testing::tar_gz(testing::package_entries("tallyleaf-0.5.0-linux-x86_64", "program 0.4.0", "0.4.0")), key_); },
       "is version \"0.4.0\", not the offered 0.5.0"},
      {"a manifest that is not JSON", [&] { write_file(manifest_path(), "{\"version\":"); }, "not a JSON object"},
      {"a missing package",
       [&] {
         publish("0.5.0", pkg, key_);
         // The manifest stays, so this 404 comes from fetching the package and not from the check.
         fs::remove(srv_ / "pkg/tallyleaf-0.5.0.tar.gz");
       },
       "answered HTTP 404"},
      {"a signed package that is not a package",
       [&] { publish("0.5.0", testing::gzip_bytes("not a tar"), key_); }, "damaged"},
      {"nothing newer after all", [&] { write_file(manifest_path().string() + ".status", "204"); },
       "no update is available"},
  };
  // Taken once for all cases, since none may change the install. The ASSERT in the loop stops at
  // the first accepted update, which would spoil the comparison for the rest.
  const auto before = data_listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the folder also drops .status and .truncate files. A leftover .truncate would
    // otherwise cut short the next 0.5.0 package, which has the same name.
    fs::remove_all(srv_);
    fs::create_directories(srv_);
    c.arrange();
    auto r = install_update(settings_);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(data_listing(), before);
  }
}

TEST_F(Updater, LeavesAProgramItDoesNotOwnAlone) {
  publish("0.5.0", package_of("0.5.0"), key_);
  const auto before = data_listing();
  // A valid newer package is published, so the refusal can come from nothing but the program's
  // location.
  for (const char* exe : {"/usr/bin/tallyleaf", "/opt/build/app/tallyleaf"}) {
    auto s = settings_;
    s.exe = exe;
    auto r = install_update(s);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("download the new version from the site"), std::string::npos);
  }
  EXPECT_EQ(data_listing(), before);
}

TEST_F(Updater, ClosingTheWindowEndsTheUpdate) {
  publish("0.5.0", package_of("0.5.0"), key_);
  auto s = settings_;
  // Reports cancellation from the first time it is asked. The update must then end with
  // kProgramEnding itself, not with a download error, and leave the install alone.
  s.cancelled = [] { return true; };
  const auto before = data_listing();
  auto r = install_update(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kProgramEnding);
  EXPECT_EQ(data_listing(), before);
}

}  // namespace
}  // namespace tl::update
