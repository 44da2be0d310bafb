#pragma once
// The update feed: where to ask, and which answers to believe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::update {

// An update feed answer is a few hundred bytes; a package a few megabytes.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;

struct Manifest {
  std::string version;
  std::string notes;
  std::string url;        // https only
  std::string signature;  // minisign signature of the package (text or Base64)
};

// "https://<host>/updates/<target>/<arch>/<version>", or "" when no host is
// configured (then there is nothing to check).
std::string endpoint_url(std::string_view host, std::string_view target, std::string_view arch,
                         std::string_view current_version);

// Semantic-version order: negative, zero or positive like strcmp. Fails on
// text that is not "MAJOR.MINOR.PATCH[-pre][+build]" (a leading "v" is allowed).
Result<int> compare_versions(std::string_view a, std::string_view b);

// Refuses anything but a JSON object naming a newer version than `running`,
// an https package URL and a signature.
Result<Manifest> parse_manifest(std::string_view body, std::string_view running);

// The last part of a package URL's path: the file name its signature names.
std::string package_file_name(std::string_view url);

// A signature's trusted comment names what was signed, as scripts/package.sh
// writes it: "version:V arch:A file:F" (fields apart by spaces or tabs, other
// fields allowed). Refuses a comment that does not name exactly this
// version, architecture and file, so a validly signed package cannot be
// offered as another version or for another machine.
Result<void> check_signed_release(std::string_view trusted_comment, std::string_view version, std::string_view arch,
                                  std::string_view file);

// Refuses a package larger than the cap, or one whose length differs from
// what the server announced (a truncated download). `announced` < 0: unknown.
Result<void> check_package_size(std::uint64_t received, std::int64_t announced);

}  // namespace tl::update
