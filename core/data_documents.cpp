#include "core/data_documents.h"

#include <sys/stat.h>


#include "core/atomic_write.h"
#include "core/file_io.h"
#include "core/os_error.h"
#include "core/text.h"
#include "core/workspace.h"
#include "core/workspace_paths.h"

namespace tl {

namespace {

Result<std::filesystem::path> document_file(const std::filesystem::path& data, const std::string& name) {
  auto trimmed = validate_entry_name(name);
  if (!trimmed) return fail(trimmed.error());
  return data / (*trimmed + ".json");
}

}  // namespace

Result<Json> read_data_json(const ConfigState& config, const std::string& name) {
  if (!validate_entry_name(name)) return fail(kInvalidName);
  auto data = data_folder(config);
  if (!data) return Json::array();
  auto file = document_file(*data, name);
  if (!file) return fail(file.error());
  struct stat st{};
  if (::stat(file->c_str(), &st) != 0) return Json::array();
  auto text = read_utf8_file(*file);
  if (!text) return fail(text.error());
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
  if (!validate_entry_name(name)) return fail(kInvalidName);
  if (!json_depth_within(data)) return fail(kTooDeep);
  auto folder = data_folder(config);
  if (!folder) return fail(kNoWorkspace);
  auto file = document_file(*folder, name);
  if (!file) return fail(file.error());
  // Json keeps object members in byte order of their keys at every depth.
  return write_file_atomic(*file, pretty(data));
}

}  // namespace tl
