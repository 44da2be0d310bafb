/*
 * Turns what an update server says into something that can be acted on, or into an error.
 * parse_manifest reads the JSON answer, orders its version against the running one through
 * compare_versions and hands back the package address and signature text. Once a package is there,
 * its length and the names in its signed comment are checked against what was expected. The
 * functions share no state and do no network access or signature verification themselves.
 */
#include "update/manifest.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "base/json.h"

namespace tl::update {
namespace {

// Holds views into the text given to parse_version, so that text must outlive it. An empty `pre`
// means a full release; build metadata is checked but not kept.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> pre;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ident_ok(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

// Refuses a leading zero, so "0" passes and "01" does not, and refuses a value past 64 bits
// instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Gives at least one part and keeps empty ones: "1..2" yields "1", "" and "2". The callers' checks
// then refuse the empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  // The build part goes first because it may hold a '-' of its own: in "1.2.3+b-7" the search for
  // '-' would otherwise find a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    for (auto id : split(s.substr(plus + 1), '.'))
      if (!ident_ok(id)) return std::nullopt;
    s = s.substr(0, plus);
  }
  Version v;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = split(s.substr(dash + 1), '.');
    // Digits-only identifiers must pass number(), because compare_versions dereferences its result
    // without a test.
    for (auto id : v.pre)
      if (!ident_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
    s = s.substr(0, dash);
  }
  auto core = split(s, '.');
  if (core.size() != 3) return std::nullopt;
  auto a = number(core[0]), b = number(core[1]), c = number(core[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a, v.minor = *b, v.patch = *c;
  return v;
}

int cmp(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

std::string endpoint_url(std::string_view host, std::string_view target, std::string_view arch,
                         std::string_view current_version) {
  if (host.empty()) return {};
  std::string url = "https://";
  url += host;
  url += "/updates/";
  url += target;
  url += '/';
  url += arch;
  url += '/';
  url += current_version;
  return url;
}

Result<int> compare_versions(std::string_view a, std::string_view b) {
  auto not_version = [](std::string_view v) {
    std::string msg = "\"";
    msg += v;
    msg += "\" is not a version number";
    return fail(std::move(msg));
  };
  auto va = parse_version(a);
  if (!va) return not_version(a);
  auto vb = parse_version(b);
  if (!vb) return not_version(b);
  // The first field that differs decides, so 1.10.0 sorts after 1.9.5. Build metadata has no say:
  // 1.0.0+a and 1.0.0+b compare equal.
  if (int c = cmp(va->major, vb->major)) return c;
  if (int c = cmp(va->minor, vb->minor)) return c;
  if (int c = cmp(va->patch, vb->patch)) return c;
  // A pre-release sorts before its release.
  if (va->pre.empty() != vb->pre.empty()) return va->pre.empty() ? 1 : -1;
  // Identifiers compare in pairs, numbers by value and below words: alpha.2, then alpha.10, then
  // alpha.beta.
  for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i) {
    auto x = va->pre[i], y = vb->pre[i];
    bool nx = all_digits(x), ny = all_digits(y);
    int c = nx && ny ? cmp(*number(x), *number(y))
            : nx     ? -1
            : ny     ? 1
                     : (x < y ? -1 : x > y ? 1 : 0);
    if (c) return c;
  }
  // With the shared identifiers equal, the longer list is later: rc sorts before rc.1.
  return cmp(va->pre.size(), vb->pre.size());
}

Result<Manifest> parse_manifest(std::string_view body, std::string_view running) {
  if (body.size() > kMaxManifestBytes) return fail("the update service's answer is too large");
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the update service's answer is not a JSON object");
  if (!json_depth_within(doc)) return fail(kTooDeep);

  auto text = [&](const char* key) -> Result<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
      return fail(std::string("the update service's answer has no \"") + key + "\"");
    return it->get<std::string>();
  };
  Manifest m;
  auto version = text("version");
  if (!version) return std::unexpected(version.error());
  m.version = *version;
  auto order = compare_versions(m.version, running);
  if (!order) return std::unexpected(order.error());
  // An equal version is refused too, so an offer that differs from the running one just in build
  // metadata is no update.
  if (*order <= 0)
    return fail("the offered version " + m.version + " is not newer than the running " + std::string(running));

  auto url = text("url");
  if (!url) return std::unexpected(url.error());
  if (!url->starts_with("https://") || url->size() == 8)
    return fail("the update package's address is not an https address");
  m.url = *url;

  auto sig = text("signature");
  if (!sig) return std::unexpected(sig.error());
  m.signature = *sig;

  // Notes are optional: absent or null leaves them empty, but another type fails the whole answer.
  if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return fail("the update service's \"notes\" is not text");
    m.notes = it->get<std::string>();
  }
  return m;
}

Result<void> check_package_size(std::uint64_t received, std::int64_t announced) {
  if (received > kMaxPackageBytes) return fail("the update package is larger than the allowed size");
  // The sign test comes first, since the cast would turn -1 into a huge length.
  if (announced >= 0 && received != static_cast<std::uint64_t>(announced))
    return fail("the update package download is incomplete");
  return {};
}

std::string package_file_name(std::string_view url) {
  // The query is cut before the search for '/', which it may contain: "p/a.tgz?x=1/2" gives
  // "a.tgz". A path that ends in '/' gives an empty name.
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Result<void> check_signed_release(std::string_view trusted_comment, std::string_view version, std::string_view arch,
                                  std::string_view file) {
  std::optional<std::string_view> signed_version, signed_arch, signed_file;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    // The last field has no separator after it; the clamp turns npos into the text's length. Two
    // separators in a row make an empty field, which matches no name.
    const auto end = std::min(trusted_comment.find_first_of(" \t", at), trusted_comment.size());
    const std::string_view field = trusted_comment.substr(at, end - at);
    at = end + 1;
    auto take = [&](std::string_view name, std::optional<std::string_view>& into) {
      if (!field.starts_with(name)) return;
      // A field named twice: which one counts would be a guess.
      into = into ? std::string_view("\n") : field.substr(name.size());
    };
    take("version:", signed_version);
    take("arch:", signed_arch);
    take("file:", signed_file);
  }
  auto check = [](const char* what, const std::optional<std::string_view>& got, std::string_view want) -> Result<void> {
    if (!got) return fail(std::string("the update's signature does not name its ") + what);
    // Plain text comparison: "v1.2.0" does not match "1.2.0" here, though compare_versions calls
    // them equal.
    if (*got != want)
      return fail(std::string("the update's signature is for ") + what + " \"" + std::string(*got) + "\", not \"" +
                  std::string(want) + "\"");
    return {};
  };
  if (auto r = check("version", signed_version, version); !r) return r;
  if (auto r = check("architecture", signed_arch, arch); !r) return r;
  return check("file", signed_file, file);
}

}  // namespace tl::update
