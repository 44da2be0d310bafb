#pragma once
// The fixed table of AI providers and the key of each in the secret store.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::ai {

struct ProviderSpec {
  std::string_view id;
  std::string_view label;
  std::string_view chat_url;
  std::string_view models_url;  // OpenRouter: its key-information endpoint
  std::string_view default_model;
  std::span<const std::string_view> preferred_models;
  std::string_view keychain_service;
  std::uint64_t context_budget;
  std::uint32_t max_tokens;
  bool discover_model;
  bool verify_by_chat;
};

inline constexpr std::string_view kKeyAccount = "api-key";

const std::array<ProviderSpec, 6>& provider_table();

// Exact, case-sensitive id; otherwise "Unknown AI provider.".
Result<const ProviderSpec*> find_provider(std::string_view id);

// The stored key, read from the secret store each time. Nothing when the item
// is missing, unreadable or empty.
std::optional<std::string> read_key(const ProviderSpec& provider);

// The address a request for `url` (one of the provider's endpoints) goes to.
// Test builds may send every provider to a local stand-in instead.
std::string endpoint(const ProviderSpec& provider, std::string_view url);

// Whether plain http is allowed: only when a test build points at a stand-in.
bool insecure_endpoints_allowed();

}  // namespace tl::ai
