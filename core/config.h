#pragma once
// The user's configuration record and the state object that guards it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tl {

struct Config {
  std::uint32_t schemaVersion = 1;
  std::optional<std::string> workspaceDir;
  bool setupComplete = false;
  bool tutorialComplete = false;
  std::vector<std::string> tutorialChaptersSeen;
  std::map<std::string, Json> folderIcons;  // sorted by key
  std::string theme = "light";
  bool terminalEnabled = true;
  bool terminalNoticeSeen = false;
  std::string arcadeGame = "climb";
  std::string arcadeSkin = "press";
  std::optional<std::string> lastSeenVersion;
  std::optional<std::string> aiChoice;
  std::vector<std::string> aiOrder;
};

// Holds the record behind one lock. Hold the lock only to read or update the
// record (and, for the commands that must, while saving it).
class ConfigState {
 public:
  explicit ConfigState(Config initial = {}) : config_(std::move(initial)) {}

  Config get() const {
    std::lock_guard lock(mutex_);
    return config_;
  }
  void set(Config c) {
    std::lock_guard lock(mutex_);
    config_ = std::move(c);
  }
  std::mutex& mutex() const { return mutex_; }
  // Only with mutex() held.
  Config& locked() { return config_; }
  const Config& locked() const { return config_; }

 private:
  mutable std::mutex mutex_;
  Config config_;
};

}  // namespace tl
