/*
 * Turns a request for a workspace file into a status, headers and an open descriptor.
 * prepare_asset_reply decodes the URL path, lets AssetScope find and open the file, then works out
 * the byte range and the headers. AssetScope keeps each allowed root as a canonical path for
 * comparing and a folder handle for opening, both guarded by mutex_, which is not held while a
 * requested file is looked up or opened. The descriptor passes from UniqueFd to the reply, and so
 * to the caller.
 */
#include "app/asset_scope.h"

#include "app/origin.h"
#include "core/workspace_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::app {
namespace fs = std::filesystem;

namespace {

// Compares whole components, so /home/ab is not within /home/a, while the root itself is. Both
// paths must be canonical, because ".." would be compared like any other name.
bool is_within(const fs::path& path, const fs::path& root) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // An overflowing number sets `ec`, and trailing characters as in "12x" leave `ptr` short of the
  // end; both count as no number.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void AssetScope::allow(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) return;
  // O_PATH gives a handle that only marks the folder as a starting point for later opens. It is
  // shared so that an open under way keeps it alive when only() clears the list.
  auto fd = std::make_shared<UniqueFd>(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!*fd) return;
  std::lock_guard lock(mutex_);
  for (const auto& r : roots_)
    if (r.path == canonical) return;
  roots_.push_back({std::move(canonical), std::move(fd)});
}

void AssetScope::only(const fs::path& root) {
  {
    // The lock must be let go before allow(), which takes the same non-recursive mutex. A request
    // that arrives between the two finds no roots and is refused.
    std::lock_guard lock(mutex_);
    roots_.clear();
  }
  allow(root);
}

Result<fs::path> AssetScope::resolve(const std::string& requested) const {
  fs::path path(requested);
  if (!path.is_absolute()) return fail("not an absolute path");
  std::error_code ec;
  // Resolving touches the disk, so it is done before the lock is taken.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail("not found");
  std::lock_guard lock(mutex_);
  for (const auto& root : roots_)
    if (is_within(canonical, root.path)) return canonical;
  return fail("outside the allowed folders");
}

Result<UniqueFd> AssetScope::open(const std::string& requested, fs::path* canonical_out) const {
  auto canonical = resolve(requested);
  // Any failure of resolve becomes "forbidden", a missing path included, so prepare_asset_reply
  // answers 403 for it.
  if (!canonical) return fail("forbidden");
  std::shared_ptr<UniqueFd> root_fd;
  fs::path root;
  {
    std::lock_guard lock(mutex_);
    // resolve has released the lock, so the root is looked up afresh; if only() removed it
    // meanwhile, root_fd stays null and the request is refused. With nested roots the first one
    // added wins.
    for (const auto& r : roots_)
      if (is_within(*canonical, r.path)) {
        root = r.path;
        root_fd = r.fd;
        break;
      }
  }
  if (!root_fd) return fail("forbidden");
  // O_NONBLOCK: a named pipe must never hang the window's main thread.
  auto fd = open_beneath(root_fd->get(), canonical->lexically_relative(root), O_RDONLY | O_NONBLOCK);
  if (!fd) return fail(fd.error() == kEscapes ? "forbidden" : "not found");
  struct stat st{};
  // Asks the opened descriptor rather than the path, so the check covers the very file that will
  // be read.
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a file");
  // Reads of the regular file may block as usual.
  int flags = ::fcntl(fd->get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);
  if (canonical_out) *canonical_out = *canonical;
  return fd;
}

std::optional<std::string> decode_asset_path(std::string_view url_path) {
  std::string out;
  out.reserve(url_path.size());
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    char c = url_path[i];
    // An escape needs two hex digits; "%zz" or a final "%4" stays as written. Decoded text is not
    // decoded again: "%2541" becomes "%41".
    if (c == '%' && i + 2 < url_path.size()) {
      int hi = hex_value(url_path[i + 1]), lo = hex_value(url_path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    // Tested after decoding, so "%00" is caught as well; a NUL would cut the path short in system
    // calls.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  if (out.empty() || out.front() != '/') return std::nullopt;
  return out;
}

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.size() < unit.size()) return {};
  // `unit` is lower case, so lowering the header alone makes the match ignore case.
  for (std::size_t i = 0; i < unit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != unit[i]) return {};
  std::string_view spec = trim(header.substr(unit.size()));
  if (spec.find(',') != std::string_view::npos) return {};
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view first = trim(spec.substr(0, dash)), last = trim(spec.substr(dash + 1));

  if (first.empty()) {  // the last N bytes
    auto n = parse_u64(last);
    if (!n) return {};
    if (*n == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
    // Capping at `size` keeps the subtraction from wrapping: "bytes=-500" of a 200-byte file gives
    // 0-199.
    std::uint64_t len = std::min(*n, size);
    return {RangeKind::Satisfiable, {size - len, size - 1}};
  }
  auto start = parse_u64(first);
  if (!start) return {};
  // An empty file would wrap to a huge end here; its 0 is never used, as any start is then past
  // the size and unsatisfiable.
  std::uint64_t end = size == 0 ? 0 : size - 1;
  if (!last.empty()) {
    auto e = parse_u64(last);
    // A reversed range is malformed and ignored, not unsatisfiable. With 1000 bytes, "900-5000"
    // becomes 900-999, while "1000-" is unsatisfiable.
    if (!e || *e < *start) return {};
    end = std::min(*e, end);
  }
  if (*start >= size) return {RangeKind::Unsatisfiable, {}};
  return {RangeKind::Satisfiable, {*start, end}};
}

std::string content_type_for(std::string_view file_name) {
  // Keys must be lower case to match the lowered extension. The array size must equal the number
  // of rows: a spare slot would hold an empty key, which a name ending in a dot would match.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"xml", "application/xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"heic", "image/heic"},
      {"pdf", "application/pdf"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"opus", "audio/opus"},
      {"flac", "audio/flac"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"ogv", "video/ogg"},
      {"mkv", "video/x-matroska"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"zip", "application/zip"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"xls", "application/vnd.ms-excel"},
  }};
  auto dot = file_name.rfind('.');
  auto slash = file_name.rfind('/');
  // A dot before the last slash belongs to a folder name, not to an extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(file_name.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTypes)
    if (ext == e) return std::string(type);
  return "application/octet-stream";
}

AssetReply prepare_asset_reply(const AssetScope& scope, std::string_view url_path, std::string_view method,
                               const char* range_header, std::string_view allow_origin) {
  AssetReply reply;
  // Keeps the headers set so far and returns a copy of the reply; it is called only while reply.fd
  // is still -1, so an error carries no descriptor.
  auto error = [&reply](unsigned status, const char* text) {
    reply.status = status;
    reply.reason = text;
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return reply;
  };
  // Workspace files run no script and load nothing but workspace files.
  reply.headers = {{"Content-Security-Policy", std::string(kAssetPolicy)},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Cache-Control", "no-store"}};
  // HEAD gets the same reply as GET, open descriptor included; leaving out the body is up to the
  // caller.
  if (method != "GET" && method != "HEAD") return error(405, "method not allowed");
  auto requested = decode_asset_path(url_path);
  if (!requested) return error(400, "bad path");
  fs::path path;
  auto opened = scope.open(*requested, &path);
  if (!opened) {
    const std::string& why = opened.error();
    return error(why == "forbidden" ? 403 : 404, why.c_str());
  }
  // From here the descriptor is a bare number: each return before it is stored in the reply must
  // close it.
  int fd = opened->release();
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return error(404, "not found");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  reply.headers.emplace_back("Accept-Ranges", "bytes");
  if (!allow_origin.empty()) {
    reply.headers.emplace_back("Access-Control-Allow-Origin", std::string(allow_origin));
    // The PDF reader learns a file's length from its first part.
    reply.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range");
  }

  RangeRequest range = range_header ? parse_range(range_header, size) : RangeRequest{};
  if (range.kind == RangeKind::Unsatisfiable) {
    close(fd);
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return reply;
  }
  // Uses the canonical name, so a link gets the type of the file it leads to.
  const std::string type = content_type_for(path.filename().string());
  reply.headers.emplace_back("Content-Type", type);
  // Relies on the policy being the first header in the list above; a header put before it would be
  // overwritten instead.
  if (type == "application/pdf") reply.headers.front().second = std::string(kPdfPolicy);
  reply.fd = fd;
  reply.status = 200;
  reply.length = size;
  if (range.kind == RangeKind::Satisfiable) {
    reply.status = 206;
    reply.offset = range.range.start;
    // Both ends are inclusive, hence the -1 and +1. "bytes=0-" on a 10485760-byte file gives end
    // 4194303, length 4194304 and "bytes 0-4194303/10485760". A reply without a range is not
    // capped.
    std::uint64_t end = std::min(range.range.end, reply.offset + kMaxRangeSlice - 1);
    reply.length = end - reply.offset + 1;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(reply.offset) + "-" + std::to_string(end) +
                                                    "/" + std::to_string(size));
  }
  return reply;
}

}  // namespace tl::app
