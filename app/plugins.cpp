/*
 * Registers the commands through which the page reaches the desktop: opening links and files,
 * dialogs, system facts, updates and restart. Handlers added with `add` return their result
 * directly; those added with `add_reply` receive a Reply that a dialog callback or a job can
 * answer later. Many handlers hold a reference to the host, not a copy, so it must outlive them,
 * and its optional callbacks are looked up only when a command runs.
 */
#include "app/plugins.h"

#include <cstdlib>

#include "app/open_rules.h"
#include "app/updates.h"
#include "platform/app_dirs.h"
#include "platform/opener.h"
#include "platform/os_info.h"

#ifndef TALLYLEAF_VERSION
#error "TALLYLEAF_VERSION must be defined by the build"
#endif

namespace tl::app {
namespace {

Result<Json> open_path(const PluginHost& host, const std::string& path) {
  if (!host.workspace_root) return fail(kOutsideWorkspace);
  auto root = host.workspace_root();
  if (!root) return fail(kOutsideWorkspace);
  auto decision = decide_open_path(*root, path);
  if (!decision) return fail(decision.error());
  // Both calls get the canonical path that was checked, not the text the page sent, so the
  // decision and the opening concern the same path.
  if (decision->how == OpenHow::Reveal) return done(platform::reveal_path(decision->path));
  return done(platform::open_path(decision->path));
}

// A message box or a yes/no question, answered when the user closes it.
void add_message_box(CommandRegistry& reg, const PluginHost& host, std::string name, bool confirm) {
  reg.add_reply(std::move(name), [&host, confirm](const Args& args, Reply reply) {
    auto message = args.string("message");
    if (!message) return reply(fail(message.error()));
    // Two layers: an error in the argument ends the command, while a title that is merely absent
    // falls back to the default heading.
    auto title = args.optional_string("title");
    if (!title) return reply(fail(title.error()));
    std::string heading = title->value_or("Tallyleaf");
    // The callbacks keep their own copy of `reply`, so they can answer after this handler has
    // returned. A confirmation answers true or false, a plain message null.
    if (confirm)
      platform::show_confirm(host.window, heading, *message, [reply](bool ok) { reply(Json(ok)); });
    else
      platform::show_message(host.window, heading, *message, [reply] { reply(Json(nullptr)); });
  });
}

}  // namespace

void register_window_commands(CommandRegistry& reg, const PluginHost& host) {
  reg.add("plugin:open_url", RunsOn::EventLoop, [](const Args& args) -> Result<Json> {
    TL_ARG(url, args.string("url"));
    return done(platform::open_url(*url));
  });
  reg.add("plugin:open_path", RunsOn::EventLoop, [&host](const Args& args) -> Result<Json> {
    TL_ARG(path, args.string("path"));
    return open_path(host, *path);
  });
  reg.add_reply("plugin:dialog_open", [&host](const Args& args, Reply reply) {
    auto title = args.optional_string("title");
    if (!title) return reply(fail(title.error()));
    platform::OpenDialogOptions options;
    options.title = title->value_or("Open");
    // These three options are lenient: one that is missing or of the wrong type, such as
    // "multiple": "yes", leaves the default in place instead of failing the command.
    if (auto d = args.raw().find("directory"); d != args.raw().end() && d->is_boolean()) options.directory = *d;
    if (auto m = args.raw().find("multiple"); m != args.raw().end() && m->is_boolean()) options.multiple = *m;
    if (auto f = args.raw().find("folder"); f != args.raw().end() && f->is_string()) options.folder = *f;
    // Copied out because `options` is local and may be gone when the callback runs.
    bool multiple = options.multiple;
    platform::show_open_dialog(host.window, options,
                               [reply, multiple](std::optional<std::vector<std::string>> paths) {
                                 // The answer's shape follows the request, not the number chosen:
                                 // picking only /a gives ["/a"] with `multiple` and "/a" without.
                                 // No choice gives null in both cases.
                                 if (!paths || paths->empty()) return reply(Json(nullptr));
                                 if (multiple) return reply(Json(*paths));
                                 reply(Json(paths->front()));
                               });
  });
  add_message_box(reg, host, "plugin:message", false);
  add_message_box(reg, host, "plugin:confirm", true);
  reg.add("plugin:os_info", RunsOn::EventLoop, [](const Args&) -> Result<Json> { return platform::os_info(); });
  reg.add("plugin:home_dir", RunsOn::EventLoop, [](const Args&) -> Result<Json> {
    TL_ARG(home, platform::home_dir());
    return Json(home->string());
  });
  reg.add("plugin:first_frame", RunsOn::EventLoop, [&host](const Args&) -> Result<Json> {
    if (host.first_frame) host.first_frame();
    return Json(nullptr);
  });
  reg.add("plugin:take_opened_files", RunsOn::EventLoop, [&host](const Args&) -> Result<Json> {
    // Without the callback the page still gets an array, just an empty one.
    return Json(host.take_opened_files ? host.take_opened_files() : std::vector<std::string>{});
  });
  reg.add("plugin:app_version", RunsOn::EventLoop, [](const Args&) -> Result<Json> {
#if defined(TALLYLEAF_TEST_HOOKS)
    // Tests play an update by having the program report another version.
    if (const char* v = std::getenv("TALLYLEAF_TEST_APP_VERSION"); v && *v) return Json(std::string(v));
#endif
    return Json(TALLYLEAF_VERSION);
  });
  // Network and disk work: off the main thread.
  for (auto [name, job] : {std::pair{"plugin:update_check", &check_update_job},
                           std::pair{"plugin:update_install", &install_update_job}}) {
    // `job` is captured by value because the loop variable no longer exists when the command runs.
    reg.add_reply(name, [&host, job](const Args&, Reply reply) {
      if (!host.run_job) return reply(fail("no update is available"));
      host.run_job(job, std::move(reply));
    });
  }
  reg.add_reply("plugin:restart", [&host](const Args&, Reply reply) {
    // Answered first, since a restart may leave no chance to reply afterwards.
    reply(Json(nullptr));
    if (host.restart) host.restart();
  });
}

}  // namespace tl::app
