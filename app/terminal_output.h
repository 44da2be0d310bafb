#pragma once
// Streamed terminal sessions' output, read from their pipes on the window's
// loop and handed to the page as bytes through the web-process extension:
// one message per read of up to a window's worth, then an empty one when the
// session's output has ended.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>

#include "core/unique_fd.h"

namespace tl::app {

class TerminalOutput {
 public:
  TerminalOutput();
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  void attach(WebKitWebView* view);
  // Main thread only. Reads `reader` (non-blocking) until its end.
  void watch(std::uint32_t id, UniqueFd reader);

 private:
  struct Watch;
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
  void send(std::uint32_t id, GBytes* bytes);

  WebKitWebView* view_ = nullptr;
  std::map<std::uint32_t, std::unique_ptr<Watch>> watches_;
};

}  // namespace tl::app
