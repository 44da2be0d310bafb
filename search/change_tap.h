#pragma once
// Passes every event on unchanged, and tells the search index when the
// workspace's files changed (the watcher's and set_workspace's `fs-changed`).
#include <functional>
#include <string>

#include "core/event_sink.h"
#include "core/watcher.h"

namespace tl::search {

class ChangeTap : public EventSink {
 public:
  explicit ChangeTap(EventSink& next) : next_(next) {}
  // Set once, before any event flows.
  void on_files_changed(std::function<void()> f) { changed_ = std::move(f); }

  void emit(const std::string& event, const Json& payload) override {
    if (changed_ && event == kFsChanged) changed_();
    next_.emit(event, payload);
  }
  void begin_burst() override { next_.begin_burst(); }
  void end_burst() override { next_.end_burst(); }

 private:
  EventSink& next_;
  std::function<void()> changed_;
};

}  // namespace tl::search
