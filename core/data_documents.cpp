#include "core/data_documents.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/text.h"
#include "core/file_io.h"
#include "core/workspace.h"
#include "core/workspace_io.h"
#include "core/workspace_paths.h"

namespace tl {

namespace {

// ".tallyleaf/<name>.json", checked and opened like any file command's path:
// a data folder or document that is a link leading out is refused.
Result<std::string> document_rel(const std::string& name) {
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  return std::string(kDataFolderName) + "/" + *trimmed + ".json";
}

}  // namespace

Result<Json> read_data_json(const ConfigState& config, const std::string& name) {
  auto rel = document_rel(name);
  if (!rel) return fail(kInvalidName);
  auto root = workspace_root(config);
  if (!root) return Json::array();
  auto ws = open_workspace_dir(*root);
  if (!ws) return Json::array();
  (void)make_data_folder(*ws);
  auto fd = open_in_workspace(*ws, *rel);
  if (!fd) {
    // No document yet reads as no records.
    if (fd.error() == os_error(ENOENT) || fd.error() == os_error(ENOTDIR)) return Json::array();
    return fail(fd.error());
  }
  auto text = read_all(fd->get());
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  Json value;
  try {
    value = Json::parse(*text);
  } catch (const std::exception& e) {
    return fail(json_error_text(e));
  }
  if (!json_depth_within(value)) return fail(kTooDeep);
  return value;
}

Result<void> write_data_json(const ConfigState& config, const std::string& name, const Json& data) {
  auto rel = document_rel(name);
  if (!rel) return fail(kInvalidName);
  if (!json_depth_within(data)) return fail(kTooDeep);
  auto root = workspace_root(config);
  if (!root) return fail(kNoWorkspace);
  auto ws = open_workspace_dir(*root);
  if (!ws) return fail(ws.error());
  (void)make_data_folder(*ws);
  // Json keeps object members in byte order of their keys at every depth.
  return write_in_workspace(*ws, *rel, pretty(data));
}

}  // namespace tl
