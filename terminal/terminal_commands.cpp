#include "terminal/terminal_commands.h"

namespace tl {

std::shared_ptr<PtyState> register_terminal_commands(CommandRegistry& registry, ConfigState& config,
                                                     EventSink& events, WorkspaceHooks& hooks,
                                                     Lifetime& lifetime, PtyOptions options) {
  auto state = std::make_shared<PtyState>(config, events, options);

  registry.add("pty_spawn", RunsOn::EventLoop, [state](const Args&) -> Result<Json> {
    auto id = state->spawn();
    if (!id) return fail(id.error());
    return Json(*id);
  });

  registry.add("pty_write", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    auto id = a.u32("id");
    if (!id) return fail(id.error());
    auto data = a.string("data");
    if (!data) return fail(data.error());
    if (auto r = state->write(*id, *data); !r) return fail(r.error());
    return Json(nullptr);
  });

  registry.add("pty_resize", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    auto id = a.u32("id");
    if (!id) return fail(id.error());
    auto rows = a.u16("rows");
    if (!rows) return fail(rows.error());
    auto cols = a.u16("cols");
    if (!cols) return fail(cols.error());
    if (auto r = state->resize(*id, *rows, *cols); !r) return fail(r.error());
    return Json(nullptr);
  });

  registry.add("pty_close", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    auto id = a.u32("id");
    if (!id) return fail(id.error());
    state->close(*id);
    return Json(nullptr);
  });

  // The page reports how much of a session's output it has shown, so a
  // session that floods its terminal waits for the window instead of piling
  // up output in memory.
  registry.add("pty_ack", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    auto id = a.u32("id");
    if (!id) return fail(id.error());
    auto bytes = a.u32("bytes");
    if (!bytes) return fail(bytes.error());
    state->ack(*id, *bytes);
    return Json(nullptr);
  });

  hooks.close_all_sessions = [state] { state->close_all_sessions(); };
  lifetime.on_end([state] { state->end_all(kEndWait); });
  return state;
}

}  // namespace tl
