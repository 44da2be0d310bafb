#pragma once
#include <string>

#include "base/json.h"

namespace tl {
// Where events leave the core. Implementations must accept calls from any
// thread and keep the order of events sent by one thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const Json& payload) = 0;

  // The events one thread emits between these two calls may leave together
  // at the end (the reply pieces one network read brought), instead of one
  // hand-over each. Calls nest; sinks that batch anyway ignore them.
  virtual void begin_burst() {}
  virtual void end_burst() {}
};

// Holds a burst for the life of the scope.
class EventBurst {
 public:
  explicit EventBurst(EventSink& sink) : sink_(sink) { sink_.begin_burst(); }
  ~EventBurst() { sink_.end_burst(); }
  EventBurst(const EventBurst&) = delete;
  EventBurst& operator=(const EventBurst&) = delete;

 private:
  EventSink& sink_;
};
}  // namespace tl
