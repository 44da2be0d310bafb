#pragma once
// What the running chats share: cancelled requests and the model each
// provider was found to offer.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tl::ai {

// Process-wide chat state; each member has its own lock, held only for one
// lookup or update.
class ChatState {
 public:
  void cancel(const std::string& request_id);
  // Every request, running or still to come, counts as cancelled from now on
  // (the program is ending).
  void cancel_all();
  bool is_cancelled(const std::string& request_id) const;
  void forget(const std::string& request_id);

  std::optional<std::string> cached_model(std::string_view provider_id) const;
  void cache_model(std::string_view provider_id, std::string model);

 private:
  mutable std::mutex cancelled_mutex_;
  std::set<std::string, std::less<>> cancelled_;
  bool all_cancelled_ = false;
  mutable std::mutex models_mutex_;
  std::map<std::string, std::string, std::less<>> models_;
};

}  // namespace tl::ai
