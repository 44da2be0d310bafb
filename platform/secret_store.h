#pragma once
// Generic passwords in the system's secret store, found by service and
// account. Nothing here keeps a copy of a secret.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::platform {

// The stored secret, or nothing when the item is missing or the store fails.
std::optional<std::string> secret_lookup(std::string_view service, std::string_view account);

// Creates or replaces the item. The error is the store's own description.
Result<void> secret_store(std::string_view service, std::string_view account, std::string_view label,
                          std::string_view secret);

// Removes the item; a missing item is not an error.
Result<void> secret_clear(std::string_view service, std::string_view account);

}  // namespace tl::platform
