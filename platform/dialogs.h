#pragma once
// Native open dialogs and message boxes. Every callback runs later on the
// GUI thread, exactly once. `parent` is the platform's window handle (a
// GtkWindow* on Linux) or null.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl::platform {

using WindowHandle = void*;

struct OpenDialogOptions {
  std::string title;
  bool directory = false;  // choose folders instead of files
  bool multiple = false;
  std::string folder;  // where it starts; empty or missing: the home folder
};

// The chosen absolute paths; nullopt when the dialog was cancelled.
void show_open_dialog(WindowHandle parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done);

// An information box with one button.
void show_message(WindowHandle parent, const std::string& title, const std::string& message,
                  std::function<void()> done);

// A question with OK and Cancel; true when OK was chosen.
void show_confirm(WindowHandle parent, const std::string& title, const std::string& message,
                  std::function<void(bool)> done);

}  // namespace tl::platform
