#pragma once
// Hands a streamed terminal session's output pipe to the window's web
// process, where the page extension reads it and gives the page each read as
// bytes. The output then never crosses the window's own loop.
#include <webkit2/webkit2.h>

#include <cstdint>

#include "core/unique_fd.h"

namespace tl::app {

class TerminalOutput {
 public:
  TerminalOutput() = default;
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  void attach(WebKitWebView* view);
  // Main thread only. Without the app's page to take it the pipe is closed,
  // and the session drops its output.
  void hand_over(std::uint32_t id, UniqueFd reader);

 private:
  WebKitWebView* view_ = nullptr;
};

}  // namespace tl::app
