/*
 * Checks for a newer release and installs it, in two separate passes that share only the
 * UpdaterSettings they are given. A check builds the endpoint URL, fetches the manifest and
 * reduces it to an Offer. An install starts over from the manifest, tests its signature's trusted
 * comment, streams the package to disk while hashing it, verifies the hash and then hands the file
 * to install_package. That order matters: unpacking comes last, so a failure in an earlier step
 * returns before the swap begins.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "net/http_client.h"
#include "core/atomic_write.h"
#include "base/os_error.h"
#include "core/unique_fd.h"
#include "core/worker_pool.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/update_settings.h"

#ifndef TALLYLEAF_UPDATE_CURRENT_VERSION
#error "TALLYLEAF_UPDATE_CURRENT_VERSION must be defined by the build"
#endif

namespace tl::update {
namespace fs = std::filesystem;
namespace {

constexpr auto kStall = std::chrono::seconds(20);

// Both requests start from here, so they share the stall limit, CA file and cancel callback.
// Identity encoding matters for the package: its bytes are counted, compared with Content-Length
// and hashed just as they arrive.
net::HttpRequest request_for(const UpdaterSettings& s, std::string url) {
  net::HttpRequest r;
  r.url = std::move(url);
  r.stall_timeout = kStall;
  r.identity_encoding = true;
  r.ca_file = s.ca_file;
  r.cancelled = s.cancelled;
  r.receive_buffer = 64 * 1024;
  return r;
}

std::string answered(long status) { return "the update service answered HTTP " + std::to_string(status); }

// The manifest, or nullopt when the service has nothing newer (204).
Result<std::optional<Manifest>> fetch_manifest(const UpdaterSettings& s, const std::string& url) {
  auto client = net::HttpClient::create();
  if (!client) return fail(client.error());
  auto req = request_for(s, url);
  req.accept = "application/json";
  req.total_timeout = std::chrono::seconds(60);
  std::string body;
  bool too_large = false;
  // Returning false ends the transfer. The size is tested after the append, so body can pass the
  // cap by at most one piece before it stops.
  auto outcome = client->send(req, [&](long, std::string_view piece) {
    body.append(piece);
    if (body.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    return true;
  });
  // The specific causes come first, because a transfer stopped by the callback could otherwise be
  // reported as an unreachable service.
  if (outcome.cancelled) return fail(kProgramEnding);
  if (too_large) return fail("the update service's answer is too large");
  if (outcome.failed || !outcome.responded) return fail("the update service could not be reached");
  // A successful Result holding an empty optional, which callers must tell apart from a failed
  // Result: they test the Result first, then the optional inside it.
  if (outcome.status == 204) return std::optional<Manifest>{};
  if (outcome.status != 200) return fail(answered(outcome.status));
  auto m = parse_manifest(body, s.running_version);
  if (!m) return fail(m.error());
  return std::optional<Manifest>(std::move(*m));
}

// The kernel's machine name, such as x86_64. It goes into the endpoint URL and is also what the
// signed release is checked against.
std::string this_arch() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  return u.machine;
}

// A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable the path is empty.
fs::path user_data_dir() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/') return d;
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share";
  return {};
}

}  // namespace

UpdaterSettings settings_for_this_program() {
  UpdaterSettings s;
  s.host = kUpdateHost;
  s.public_key = kUpdatePublicKey;
  s.running_version = TALLYLEAF_UPDATE_CURRENT_VERSION;
  s.arch = this_arch();
  std::error_code ec;
  // With the error code overload a failed read leaves exe empty instead of throwing.
  s.exe = fs::read_symlink("/proc/self/exe", ec);
  s.data_dir = user_data_dir();
  // Where packaging/user-install.sh puts the command.
  if (const char* h = std::getenv("HOME"); h && *h) s.swap.bin_dir = fs::path(h) / ".local" / "bin";
#if defined(TALLYLEAF_TEST_HOOKS)
  // Tests stand a local HTTPS service in for the real one, with a key and a
  // certificate of their own.
  auto env = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* v = env("TALLYLEAF_TEST_UPDATE_HOST")) s.host = v;
  if (const char* v = env("TALLYLEAF_TEST_UPDATE_PUBKEY")) s.public_key = v;
  if (const char* v = env("TALLYLEAF_TEST_UPDATE_CA")) s.ca_file = v;
  // The swap of a file system without RENAME_EXCHANGE, and a kill inside it.
  if (const char* v = env("TALLYLEAF_TEST_UPDATE_SWAP")) {
    // Any non-empty value selects the two-rename way; only the exact text "stop-between-renames"
    // also ends the process midway.
    s.swap.exchange = false;
    s.swap.stop_between_renames = std::string_view(v) == "stop-between-renames";
  }
#endif
  return s;
}

Result<std::optional<Offer>> check_for_update(const UpdaterSettings& s) {
  const std::string url = endpoint_url(s.host, s.target, s.arch, s.running_version);
  if (url.empty()) return std::optional<Offer>{};
  auto manifest = fetch_manifest(s, url);
  if (!manifest) return fail(manifest.error());
  if (!*manifest) return std::optional<Offer>{};
  Offer offer;
  offer.version = (*manifest)->version;
  offer.notes = (*manifest)->notes;
  // An offer is still returned for other kinds of install; only this flag differs.
  offer.installable = classify_install(s.exe, s.data_dir) == InstallKind::PerUser;
  return std::optional<Offer>(std::move(offer));
}

Result<fs::path> install_update(const UpdaterSettings& s) {
  if (classify_install(s.exe, s.data_dir) != InstallKind::PerUser)
    return fail("this copy of Tallyleaf cannot update itself; download the new version from the site");
  const std::string url = endpoint_url(s.host, s.target, s.arch, s.running_version);
  if (url.empty()) return fail("no update is available");

  // The offer is fetched again: what the banner showed may be stale.
  auto manifest = fetch_manifest(s, url);
  if (!manifest) return fail(manifest.error());
  if (!*manifest) return fail("no update is available");
  const Manifest& m = **manifest;
  auto key = parse_public_key(s.public_key);
  if (!key) return fail(key.error());
  auto sig = parse_signature(m.signature);
  if (!sig) return fail(sig.error());
  // What the signature names is checked before anything is downloaded: a
  // validly signed package offered as another version or for another
  // machine goes no further.
  if (auto v = verify_trusted_comment(*key, *sig); !v) return fail(v.error());
  if (auto v = check_signed_release(sig->trusted_comment, m.version, s.arch, package_file_name(m.url)); !v)
    return fail(v.error());

  const fs::path root = per_user_root(s.data_dir);
  // Must run before the download, which puts its own file beside the install.
  remove_leftovers(root);
  UniqueFd data(::open(s.data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data) return fail(last_os_error());
  auto client = net::HttpClient::create();
  if (!client) return fail(client.error());

  // Streamed into a file beside the install and hashed on the way; nothing
  // of the install is touched until the signature has been checked.
  Prehash hash;
  std::uint64_t received = 0;
  bool over_cap = false;
  net::HttpOutcome outcome;
  auto downloaded = write_file_atomic_at(data.get(), kDownloadName, [&](int fd) -> Result<void> {
    // Holds success until a write fails, despite its name; the callback returns it as a bool, so a
    // failed write also stops the transfer.
    Result<void> write_error;
    auto req = request_for(s, m.url);
    req.accept = "application/octet-stream, application/gzip, */*";
    outcome = client->send(req, [&](long status, std::string_view piece) {
      if (status != 200) return true;  // an error page: read and dropped
      received += piece.size();
      // Tested before hashing and writing, so the piece that crosses the cap reaches neither the
      // hash nor the file.
      if (received > kMaxPackageBytes) {
        over_cap = true;
        return false;
      }
      hash.update(piece);
      write_error = write_fully(fd, piece);
      return bool(write_error);
    });
    if (!write_error) return write_error;
    if (outcome.cancelled) return fail(kProgramEnding);
    if (over_cap) return check_package_size(received, -1);
    if (outcome.responded && outcome.status != 200) return fail(answered(outcome.status));
    // A cut-off body fails the transfer; name it as what it is.
    if (outcome.content_length >= 0 && received != std::uint64_t(outcome.content_length))
      return check_package_size(received, outcome.content_length);
    if (outcome.failed || !outcome.responded) return fail("the update package could not be downloaded");
    return check_package_size(received, outcome.content_length);
  });
  if (!downloaded) return fail(downloaded.error());
  const fs::path package = s.data_dir / kDownloadName;
  auto drop_package = [&] { ::unlinkat(data.get(), kDownloadName, 0); };

  if (auto v = verify_prehashed(*key, *sig, hash.finish()); !v) {
    drop_package();
    return fail(v.error());
  }
  // The last point where cancelling takes effect: install_package is not given the callback.
  if (s.cancelled && s.cancelled()) {
    drop_package();
    return fail(kProgramEnding);
  }
  auto installed = install_package(package, root, m.version, s.swap);
  // Dropped before the result is looked at, so the package goes whether the install worked or not.
  drop_package();
  if (!installed) return fail(installed.error());
  return root / "bin" / "tallyleaf";
}

}  // namespace tl::update
