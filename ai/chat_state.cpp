/*
 * Guards two independent sets of shared data, the cancellation marks and the model names, so that
 * chats on different threads can read and change them.
 */
#include "ai/chat_state.h"

namespace tl::ai {

void ChatState::cancel(const std::string& request_id) {
  std::lock_guard lock(cancelled_mutex_);
  cancelled_.insert(request_id);
}

void ChatState::cancel_all() {
  std::lock_guard lock(cancelled_mutex_);
  all_cancelled_ = true;
}

bool ChatState::is_cancelled(const std::string& request_id) const {
  std::lock_guard lock(cancelled_mutex_);
  return all_cancelled_ || cancelled_.contains(request_id);
}

void ChatState::forget(const std::string& request_id) {
  std::lock_guard lock(cancelled_mutex_);
  // Erasing an unmarked id does nothing, and the all-cancelled flag stays set.
  cancelled_.erase(request_id);
}

std::optional<std::string> ChatState::cached_model(std::string_view provider_id) const {
  std::lock_guard lock(models_mutex_);
  auto it = models_.find(provider_id);
  if (it == models_.end()) return std::nullopt;
  // Returns a copy, so the caller holds nothing inside the map once the lock is released.
  return it->second;
}

void ChatState::cache_model(std::string_view provider_id, std::string model) {
  std::lock_guard lock(models_mutex_);
  models_[std::string(provider_id)] = std::move(model);
}

}  // namespace tl::ai
