#pragma once
// What the asset protocol may serve: files beneath the allowed roots, judged
// by their canonical path (links and ".." resolved) on every request. No GUI
// dependency, so the rules are tested without a window.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/unique_fd.h"

namespace tl::app {

class AssetScope {
 public:
  // Adds a folder and everything beneath it. A folder that cannot be
  // resolved is ignored: it has nothing to serve.
  void allow(const std::filesystem::path& root);

  // Serves `root` alone from now on: after a switch of workspace the one
  // before is no longer served. A folder that cannot be resolved leaves
  // nothing served.
  void only(const std::filesystem::path& root);

  // The canonical path of `requested` when it is an absolute path that
  // exists and lies inside an allowed root; an error text otherwise.
  Result<std::filesystem::path> resolve(const std::string& requested) const;

  // The file `requested` names, opened beneath the handle of its allowed
  // root in one step (a link swapped in after the check cannot lead out)
  // and without blocking; only a regular file is answered. The error is
  // "forbidden" for a path outside the scope, "not found" or "not a file".
  Result<UniqueFd> open(const std::string& requested, std::filesystem::path* canonical = nullptr) const;

 private:
  struct Root {
    std::filesystem::path path;
    std::shared_ptr<UniqueFd> fd;  // the folder, held open while allowed
  };
  mutable std::mutex mutex_;
  std::vector<Root> roots_;
};

// The absolute path named by an asset URL's path ("/home/a%20b/x.png"):
// percent-decoded; nullopt when it is not absolute or decodes to a NUL.
std::optional<std::string> decode_asset_path(std::string_view url_path);

// One byte range of a file of `size` bytes, end inclusive.
struct ByteRange {
  std::uint64_t start;
  std::uint64_t end;
};

enum class RangeKind { None, Satisfiable, Unsatisfiable };
struct RangeRequest {
  RangeKind kind = RangeKind::None;
  ByteRange range{};
};

// Reads a Range header ("bytes=0-99", "bytes=100-", "bytes=-500"). Only a
// single range is honoured; anything this does not understand is treated as
// no range at all, as HTTP allows.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// The content type for a file name, from its extension.
std::string content_type_for(std::string_view file_name);

// Largest slice answered to one range request; players ask for the rest.
inline constexpr std::uint64_t kMaxRangeSlice = 4u << 20;

// What to answer to one request for a workspace file, whichever road it came
// by (the asset scheme or the loopback media route). When `fd` is open the
// body is `length` bytes from `offset` of it, and the caller closes it.
struct AssetReply {
  unsigned status = 500;
  std::string reason;  // short text body for errors
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Decodes `url_path`, checks it against the scope, opens the file and reads
// the Range header (may be null). Headers always carry the no-script policy.
AssetReply prepare_asset_reply(const AssetScope& scope, std::string_view url_path, std::string_view method,
                               const char* range_header, std::string_view allow_origin);

}  // namespace tl::app
