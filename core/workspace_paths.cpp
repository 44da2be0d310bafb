#include "core/workspace_paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "core/os_error.h"
#include "core/text.h"

namespace tl {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail(last_os_error());
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

bool path_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // trailing separator of root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<std::filesystem::path> resolve_in_workspace(const std::filesystem::path& root, std::string_view rel_in,
                                                   Target target) {
  std::string rel(rel_in);
  for (char& c : rel)
    if (c == '\\') c = '/';
  // No file name can hold a NUL; the system would silently cut the path there.
  if (rel.find('\0') != std::string::npos) return fail(kInvalidPath);

  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    std::string seg = rel.substr(start, slash - start);
    if (seg == "..") return fail(kInvalidPath);
    if (!seg.empty() && seg != ".") segments.push_back(std::move(seg));
    start = slash + 1;
  }
  const bool absolute = !rel.empty() && rel[0] == '/';

  auto root_canon = canonical_path(root);
  if (!root_canon) return fail(root_canon.error());

  std::filesystem::path base = absolute ? std::filesystem::path("/") : root;
  std::filesystem::path full = base;
  for (const auto& seg : segments) full /= seg;

  if (target == Target::MustExist) {
    auto canon = canonical_path(full);
    if (!canon) return fail(canon.error());
    if (!path_within(*canon, *root_canon)) return fail(kEscapes);
    return canon;
  }

  // Parent folder and final name.
  std::filesystem::path parent;
  std::string name;
  if (segments.empty()) {
    // The workspace folder itself (or "/"): its parent lies outside.
    std::filesystem::path self = absolute ? std::filesystem::path("/") : *root_canon;
    if (!self.has_relative_path()) return fail(kNoParent);
    parent = self.parent_path();
    name = self.filename().string();
  } else {
    parent = base;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) parent /= segments[i];
    name = segments.back();
  }
  auto parent_canon = canonical_path(parent);
  if (!parent_canon) return fail(parent_canon.error());
  if (!path_within(*parent_canon, *root_canon)) return fail(kEscapes);
  if (name.empty()) return fail(kNoFileName);
  std::filesystem::path answer = *parent_canon / name;

  struct stat st{};
  if (::lstat(answer.c_str(), &st) != 0) {
    if (target == Target::Entry) return fail(last_os_error());
    return answer;
  }
  if (target == Target::MayBeNew && S_ISLNK(st.st_mode)) {
    // Writing through a link writes where it points: that must be inside
    // too. A dangling link would create its target wherever it points, so
    // it is refused like a missing parent.
    auto canon = canonical_path(answer);
    if (!canon) return fail(canon.error());
    if (!path_within(*canon, *root_canon)) return fail(kEscapes);
  }
  return answer;
}

Result<std::string> validate_entry_name(std::string_view name) {
  std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return fail(kInvalidName);
  for (char c : trimmed) {
    switch (c) {
      case '/': case '\\': case ':': case '<': case '>': case '"': case '|': case '?': case '*':
      case '\0':  // cannot be stored in a file name at all
        return fail(kInvalidName);
      default: break;
    }
  }
  return std::string(trimmed);
}

}  // namespace tl
