#pragma once
// What the window offers the page besides the core's commands: the opener,
// native dialogs and message boxes, operating-system information, the
// application's version, the updater and restart.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/command_registry.h"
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
  std::function<void(Job job, Reply reply)> run_job;
  // Files the desktop asked the program to open (its file arguments, or a
  // later launch's) that the page has not taken yet; each is given once.
  std::function<std::vector<std::string>()> take_opened_files;
  // The page's first frame is on screen: the start's background work may begin.
  std::function<void()> first_frame;
};

// Adds the window's own commands, "plugin:<op>", to the command table; they
// read `host` when they run.
void register_window_commands(CommandRegistry& registry, const PluginHost& host);

}  // namespace tl::app
