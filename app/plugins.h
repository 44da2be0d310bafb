#pragma once
// What the window offers the page besides the core's commands: the opener,
// native dialogs and message boxes, operating-system information, the
// application's version, the updater and restart.
#include <filesystem>
#include <functional>
#include <string>

#include "app/bridge.h"
#include "platform/dialogs.h"

namespace tl::app {

struct PluginHost {
  platform::WindowHandle window = nullptr;
  // The current workspace folder; plugin:open_path opens nothing outside it.
  std::function<Result<std::filesystem::path>()> workspace_root;
  // Ends the program and starts it again.
  std::function<void()> restart;
  // Runs `job` on a worker thread (it must end when the window closes: its
  // argument answers whether it should stop) and answers with its result on
  // the main thread.
  using Job = std::function<Result<Json>(std::function<bool()> cancelled)>;
  std::function<void(Job job, Respond respond)> run_job;
};

// Handles "plugin:<op>"; unknown ops fail with a clear text.
void handle_plugin(const PluginHost& host, const std::string& op, const Json& args, Respond respond);

}  // namespace tl::app
