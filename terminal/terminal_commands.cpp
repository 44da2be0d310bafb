#include "terminal/terminal_commands.h"

namespace tl {

std::shared_ptr<PtyState> register_terminal_commands(CommandRegistry& registry, ConfigState& config,
                                                     EventSink& events, WorkspaceHooks& hooks,
                                                     Lifetime& lifetime, PtyOptions options) {
  auto state = std::make_shared<PtyState>(config, events, options);

  registry.add("pty_spawn", RunsOn::EventLoop, [state](const Args&) -> Result<Json> {
    TL_ARG(id, state->spawn());
    return Json(*id);
  });

  registry.add("pty_write", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    TL_ARG(id, a.u32("id"));
    TL_ARG(data, a.string("data"));
    return done(state->write(*id, *data));
  });

  registry.add("pty_resize", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    TL_ARG(id, a.u32("id"));
    TL_ARG(rows, a.u16("rows"));
    TL_ARG(cols, a.u16("cols"));
    return done(state->resize(*id, *rows, *cols));
  });

  registry.add("pty_close", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    TL_ARG(id, a.u32("id"));
    state->close(*id);
    return Json(nullptr);
  });

  // Asked right before a Ctrl+C is written (see PtyState::interrupt_mark).
  registry.add("pty_interrupt_mark", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    TL_ARG(id, a.u32("id"));
    auto mark = state->interrupt_mark(*id);
    return mark ? Json(*mark) : Json(nullptr);
  });

  // The page reports how much of a session's output it has shown, so a
  // session that floods its terminal waits for the window instead of piling
  // up output in memory.
  registry.add("pty_ack", RunsOn::EventLoop, [state](const Args& a) -> Result<Json> {
    TL_ARG(id, a.u32("id"));
    TL_ARG(bytes, a.u32("bytes"));
    state->ack(*id, *bytes);
    return Json(nullptr);
  });

  hooks.close_all_sessions = [state] { state->close_all_sessions(); };
  lifetime.on_end([state] { state->end_all(kEndWait); });
  return state;
}

}  // namespace tl
