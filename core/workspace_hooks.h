#pragma once
// What choosing a workspace asks of the parts outside the core: the window
// points the asset protocol's scope at it (and at it alone), the terminal
// closes its sessions. Either
// may be left empty (the headless host has no asset protocol).
#include <filesystem>
#include <functional>

namespace tl {
struct WorkspaceHooks {
  std::function<void(const std::filesystem::path&)> allow_asset_root;
  std::function<void()> close_all_sessions;
};
}  // namespace tl
