#pragma once
// Checking a key with its provider and keeping it in the secret store.
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace tl::ai {

bool key_status(std::string_view provider_id);
// Checks the key against the provider, then stores it trimmed.
Result<Json> set_key(std::string_view provider_id, std::string_view key);
void clear_key(std::string_view provider_id);

}  // namespace tl::ai
