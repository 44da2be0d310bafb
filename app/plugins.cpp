#include "app/plugins.h"

#include <cstdlib>

#include "app/open_rules.h"
#include "app/updates.h"
#include "core/command_registry.h"
#include "platform/app_dirs.h"
#include "platform/opener.h"
#include "platform/os_info.h"

#ifndef TALLYLEAF_VERSION
#error "TALLYLEAF_VERSION must be defined by the build"
#endif

namespace tl::app {
namespace {

Result<Json> done_or_error(const Result<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

}  // namespace

void handle_plugin(const PluginHost& host, const std::string& op, const Json& raw_args, Respond respond) {
  const std::string name = "plugin:" + op;
  Args args(name, raw_args);

  if (op == "open_url") {
    auto url = args.string("url");
    if (!url) return respond(fail(url.error()));
    return respond(done_or_error(platform::open_url(*url)));
  }
  if (op == "open_path") {
    auto path = args.string("path");
    if (!path) return respond(fail(path.error()));
    if (!host.workspace_root) return respond(fail(kOutsideWorkspace));
    auto root = host.workspace_root();
    if (!root) return respond(fail(kOutsideWorkspace));
    auto decision = decide_open_path(*root, *path);
    if (!decision) return respond(fail(decision.error()));
    if (decision->how == OpenHow::Reveal) return respond(done_or_error(platform::reveal_path(decision->path)));
    return respond(done_or_error(platform::open_path(decision->path)));
  }
  if (op == "dialog_open") {
    auto title = args.optional_string("title");
    if (!title) return respond(fail(title.error()));
    platform::OpenDialogOptions options;
    options.title = title->value_or("Open");
    if (auto d = args.raw().find("directory"); d != args.raw().end() && d->is_boolean()) options.directory = *d;
    if (auto m = args.raw().find("multiple"); m != args.raw().end() && m->is_boolean()) options.multiple = *m;
    bool multiple = options.multiple;
    platform::show_open_dialog(host.window, options,
                               [respond, multiple](std::optional<std::vector<std::string>> paths) {
                                 if (!paths || paths->empty()) return respond(Json(nullptr));
                                 if (multiple) return respond(Json(*paths));
                                 respond(Json(paths->front()));
                               });
    return;
  }
  if (op == "message" || op == "confirm") {
    auto message = args.string("message");
    if (!message) return respond(fail(message.error()));
    auto title = args.optional_string("title");
    if (!title) return respond(fail(title.error()));
    std::string heading = title->value_or("Tallyleaf");
    if (op == "message")
      platform::show_message(host.window, heading, *message, [respond] { respond(Json(nullptr)); });
    else
      platform::show_confirm(host.window, heading, *message, [respond](bool ok) { respond(Json(ok)); });
    return;
  }
  if (op == "os_info") return respond(platform::os_info());
  if (op == "home_dir") {
    auto home = platform::home_dir();
    if (!home) return respond(fail(home.error()));
    return respond(Json(home->string()));
  }
  if (op == "app_version") {
#if defined(TALLYLEAF_TEST_HOOKS)
    // Tests play an update by having the program report another version.
    if (const char* v = std::getenv("TALLYLEAF_TEST_APP_VERSION"); v && *v) return respond(Json(std::string(v)));
#endif
    return respond(Json(TALLYLEAF_VERSION));
  }
  // Network and disk work: off the main thread.
  if (op == "update_check" || op == "update_install") {
    if (!host.run_job) return respond(fail("no update is available"));
    return host.run_job(op == "update_check" ? check_update_job : install_update_job, std::move(respond));
  }
  if (op == "restart") {
    respond(Json(nullptr));
    if (host.restart) host.restart();
    return;
  }
  respond(fail(unknown_command(name)));
}

}  // namespace tl::app
