#pragma once
// The open terminal sessions: login shells on pseudo-terminals in the
// workspace folder. Each session has an I/O thread that forwards output (as
// `pty-output` events, or into a pipe the window streams to the page) and
// feeds queued input, and a waiter thread that reaps its shell.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/config.h"
#include "core/event_sink.h"
#include "core/unique_fd.h"

namespace tl {

inline constexpr std::size_t kMaxSessions = 5;
inline constexpr const char* kTerminalDisabled = "terminal is disabled in settings";
inline constexpr const char* kTerminalLimit = "terminal limit reached (5 sessions)";
// How long ending the program waits for hung-up shells before killing them.
inline constexpr std::chrono::milliseconds kEndWait{500};

struct PtyOptions {
  // Output not yet acknowledged by the page beyond which a session stops
  // reading its terminal (the program then blocks in write), and the level
  // under which it reads again.
  std::size_t high_watermark = 512 * 1024;
  std::size_t low_watermark = 128 * 1024;
  // The level for streamed sessions. The window's page acknowledges only
  // what it has drawn, and the acknowledgement crosses the window before the
  // terminal is read again: reading again early keeps the pipe filled while
  // the page still draws. The most in flight, and so the wait for Ctrl+C to
  // show, stays the high watermark.
  std::size_t streamed_low_watermark = 384 * 1024;
  // How long a closed session's program gets to end on the end of its input
  // before its terminal is hung up, as closing a terminal window would.
  std::chrono::milliseconds hangup_grace{3000};
};

class PtyState {
 public:
  PtyState(ConfigState& config, EventSink& events, PtyOptions options = {});
  // Ends every terminal (see end_all) and waits for the threads.
  ~PtyState();
  PtyState(const PtyState&) = delete;
  PtyState& operator=(const PtyState&) = delete;

  // With a stream sink set (the window), a session's output goes, as UTF-8
  // bytes, into a pipe handed to the sink instead of `pty-output` events: the
  // page gets it as bytes, without turning every chunk into JSON and a script
  // call. The pipe is paced by the same acknowledgements and ends before the
  // session's `pty-exit`.
  Result<std::uint32_t> spawn();

  // Where sessions' output is read: the window's reader of each pipe's other
  // end. Set once, before any session starts; without it, events.
  using StreamSink = std::function<void(std::uint32_t id, UniqueFd reader)>;
  void set_stream_sink(StreamSink sink) { stream_sink_ = std::move(sink); }
  // Unknown ids succeed and do nothing, as do the ids of ended sessions.
  Result<void> write(std::uint32_t id, std::string_view data);
  Result<void> resize(std::uint32_t id, std::uint16_t rows, std::uint16_t cols);
  void close(std::uint32_t id);
  void close_all_sessions();
  // The program is ending: hang up every terminal at once, open or already
  // closed, give the shells `wait` to go, then kill the process group of
  // each one still there. No events are sent; later spawns are refused.
  void end_all(std::chrono::milliseconds wait);
  // Ctrl+C is about to be written: when the terminal drops the output it
  // holds on an interrupt (ISIG on, NOFLSH off, Ctrl+C its interrupt
  // character), how many bytes of output have been sent so far. The page may
  // then skip what it has not drawn of them, as the terminal does, so the
  // interrupt's result shows at once. Nothing for other terminals and ids.
  std::optional<std::uint64_t> interrupt_mark(std::uint32_t id);
  // The page has shown `bytes` more bytes (UTF-8) of this session's output.
  void ack(std::uint32_t id, std::uint64_t bytes);

  std::size_t session_count() const;

  struct Runtime;
  struct Session;

 private:
  Result<std::uint32_t> start(UniqueFd stream);
  void run_io(const std::shared_ptr<Runtime>& rt);
  void end_session(std::uint32_t id, const Runtime* runtime);
  void join_finished();

  ConfigState& config_;
  EventSink& events_;
  PtyOptions options_;

  mutable std::mutex sessions_mutex_;
  std::map<std::uint32_t, std::shared_ptr<Session>> sessions_;
  StreamSink stream_sink_;
  std::mutex next_id_mutex_;
  std::uint32_t next_id_ = 0;
  bool ended_ = false;  // guarded by sessions_mutex_
  // Every session whose threads have not been joined yet, open or released.
  std::mutex runtimes_mutex_;
  std::vector<std::shared_ptr<Runtime>> runtimes_;
};

}  // namespace tl
