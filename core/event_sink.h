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
};
}  // namespace tl
