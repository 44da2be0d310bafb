#include "core/core_commands.h"

#include <chrono>
#include <mutex>

#include "core/config_store.h"
#include "core/data_documents.h"
#include "core/file_commands.h"

namespace tl {
namespace {

// The record's keys keep their fixed order in every answer.
Result<std::string> config_result(const Result<Config>& r) {
  if (!r) return fail(r.error());
  return config_to_ordered_json(*r).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

void register_core_commands(CommandRegistry& reg, const WorkspaceContext& ctx) {
  ConfigState& config = ctx.config;
  // The context's references live as long as the services that own them.
  WorkspaceContext c = ctx;

  // Written out under the lock: the page asks for it often, and a copy of
  // the record (its lists and icons) is not needed for that.
  reg.add_text("get_config", RunsOn::EventLoop, [&config](const Args&) -> Result<std::string> {
    std::lock_guard lock(config.mutex());
    return config_to_ordered_json(config.locked()).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  });
  reg.add_text("patch_config", RunsOn::EventLoop, [&config](const Args& a) -> Result<std::string> {
    TL_ARG(patch, a.any("patch"));
    return config_result(patch_config(config, *patch));
  });
  reg.add_text("set_folder_icon", RunsOn::EventLoop, [&config](const Args& a) -> Result<std::string> {
    TL_ARG(rel, a.string("relPath"));
    return config_result(set_folder_icon(config, *rel, a.optional_any("icon")));
  });
  reg.add_text("set_workspace", RunsOn::EventLoop, [c](const Args& a) -> Result<std::string> {
    TL_ARG(path, a.string("path"));
    return config_result(set_workspace(c, *path));
  });
  reg.add("is_dev", RunsOn::EventLoop, [](const Args&) -> Result<Json> { return Json(false); });
  reg.add("dev_reset", RunsOn::EventLoop, [](const Args&) -> Result<Json> { return fail("dev builds only"); });

  // A large workspace takes a while to walk: never on the loop that also
  // presents the window's frames.
  reg.add_text("list_files", RunsOn::Worker,
               [&config](const Args&) -> Result<std::string> { return list_files_text(config); });
  reg.add("read_text_file", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    auto text = read_text_file(config, *rel);
    if (!text) return fail(text.error());
    return Json(std::move(*text));
  });
  // A whole file encoded: megabytes of work that must not stall the window.
  reg.add("read_file_base64", RunsOn::Worker, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    auto b64 = read_file_base64(config, *rel);
    if (!b64) return fail(b64.error());
    return Json(std::move(*b64));
  });
  reg.add("create_dir", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(parent, a.string("relParent"));
    TL_ARG(name, a.string("name"));
    return done(create_dir(config, *parent, *name));
  });
  reg.add("create_text_file", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(parent, a.string("relParent"));
    TL_ARG(name, a.string("name"));
    TL_ARG(contents, a.optional_string("contents"));
    return done(create_text_file(config, *parent, *name, *contents));
  });
  reg.add("write_text_file", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    TL_ARG(contents, a.string("contents"));
    return done(write_text_file(config, *rel, *contents));
  });
  reg.add("write_file_base64", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    TL_ARG(b64, a.string("b64"));
    return done(write_file_base64(config, *rel, *b64));
  });
  reg.add("rename_entry", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    TL_ARG(name, a.string("newName"));
    return done(rename_entry(config, *rel, *name));
  });
  reg.add("trash_entry", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(rel, a.string("relPath"));
    return done(trash_entry(config, *rel));
  });
  // A dropped folder may take minutes to copy: on a worker, telling the page
  // how far it has come ("import-progress", at most ten times a second) and
  // stopped when the window closes.
  EventSink& events = ctx.events;
  reg.add("import_paths", RunsOn::Worker, [&config, &events](const Args& a) -> Result<Json> {
    TL_ARG(dest, a.string("relDest"));
    TL_ARG(paths, a.string_array("paths"));
    const auto epoch = import_epoch();
    std::uint64_t bytes = 0;
    auto last = std::chrono::steady_clock::now();
    CopyProgress progress = [&](std::uint64_t more) {
      bytes += more;
      const auto now = std::chrono::steady_clock::now();
      if (now - last >= std::chrono::milliseconds(100)) {
        last = now;
        events.emit("import-progress", Json{{"relDest", *dest}, {"bytes", bytes}});
      }
      return !import_stopped_since(epoch);
    };
    auto names = import_paths(config, *dest, *paths, progress);
    if (!names) return fail(names.error());
    return Json(*names);
  });

  reg.add("read_data_json", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(name, a.string("name"));
    return read_data_json(config, *name);
  });
  reg.add("write_data_json", RunsOn::EventLoop, [&config](const Args& a) -> Result<Json> {
    TL_ARG(name, a.string("name"));
    TL_ARG(data, a.any("data"));
    return done(write_data_json(config, *name, *data));
  });
}

}  // namespace tl
