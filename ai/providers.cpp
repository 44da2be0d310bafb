/*
 * Keeps the provider table, finds rows by id, reads a row's key from the secret store and turns a
 * table URL into the address a request goes to. Builds with TALLYLEAF_TEST_HOOKS can redirect
 * requests through an environment variable; endpoint and insecure_endpoints_allowed both consult
 * it, so redirection and plain http are switched together.
 */
#include "ai/providers.h"

#include <cstdlib>

#include "platform/secret_store.h"

namespace tl::ai {
namespace {

using namespace std::string_view_literals;

// The table's preferred_models spans point into these arrays, so they need static storage. Entries
// can be shorter than a full model id: "gpt-oss-120b" here, "openai/gpt-oss-120b" as the default
// in the table.
constexpr std::array<std::string_view, 4> kGroqModels{"gpt-oss-120b"sv, "llama-3.3-70b"sv, "gpt-oss-20b"sv, "qwen"sv};
constexpr std::array<std::string_view, 3> kSambaNovaModels{"gpt-oss-120b"sv, "llama-3.3-70b"sv, "deepseek-v3"sv};
constexpr std::array<std::string_view, 3> kNvidiaModels{"llama-3.3-70b-instruct"sv, "llama-3.1-70b-instruct"sv,
                                                        "llama-3.1-8b-instruct"sv};

// Rows are filled by position, so a field added in the middle of ProviderSpec shifts the values
// after it. The last four are context_budget, max_tokens, discover_model and verify_by_chat:
// 12000, 2048, true, false for groq.
const std::array<ProviderSpec, 6> kProviders{{
    {"gemini", "Gemini", "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions",
     "https://generativelanguage.googleapis.com/v1beta/openai/models", "gemini-3.8-flash", {}, "app.tallyleaf.gemini",
     120000, 8192, false, false},
    {"groq", "Groq", "https://api.groq.com/openai/v1/chat/completions", "https://api.groq.com/openai/v1/models",
     "openai/gpt-oss-120b", kGroqModels, "app.tallyleaf.groq", 12000, 2048, true, false},
    {"openrouter", "OpenRouter", "https://openrouter.ai/api/v1/chat/completions", "https://openrouter.ai/api/v1/key",
     "openrouter/free", {}, "app.tallyleaf.openrouter", 40000, 4096, false, false},
    {"sambanova", "SambaNova", "https://api.sambanova.ai/v1/chat/completions", "https://api.sambanova.ai/v1/models",
     "gpt-oss-120b", kSambaNovaModels, "app.tallyleaf.sambanova", 40000, 4096, true, false},
    {"nvidia", "NVIDIA", "https://integrate.api.nvidia.com/v1/chat/completions",
     "https://integrate.api.nvidia.com/v1/models", "meta/llama-3.3-70b-instruct", kNvidiaModels,
     "app.tallyleaf.nvidia", 40000, 2048, true, true},
    {"mistral", "Mistral", "https://api.mistral.ai/v1/chat/completions", "https://api.mistral.ai/v1/models",
     "mistral-small-latest", {}, "app.tallyleaf.mistral", 40000, 2048, false, false},
}};

#if defined(TALLYLEAF_TEST_HOOKS)
const char* standin_base() {
  const char* base = std::getenv("TALLYLEAF_TEST_PROVIDER_BASE");
  return base && *base ? base : nullptr;
}
#endif

}  // namespace

const std::array<ProviderSpec, 6>& provider_table() { return kProviders; }

// The pointer refers to a row of the static table, so callers may keep it and must not free it.
Result<const ProviderSpec*> find_provider(std::string_view id) {
  for (const auto& p : kProviders)
    if (p.id == id) return &p;
  return fail("Unknown AI provider.");
}

std::optional<std::string> read_key(const ProviderSpec& provider) {
  auto key = platform::secret_lookup(provider.keychain_service, kKeyAccount);
  if (!key || key->empty()) return std::nullopt;
  return key;
}

std::string endpoint([[maybe_unused]] const ProviderSpec& provider, std::string_view url) {
#if defined(TALLYLEAF_TEST_HOOKS)
  if (const char* base = standin_base()) {
    // Keep the path; the provider's id in front of it tells the stand-in who
    // is being asked.
    auto host_start = url.find("://");
    auto path_start = host_start == std::string_view::npos ? 0 : url.find('/', host_start + 3);
    std::string out(base);
    while (!out.empty() && out.back() == '/') out.pop_back();
    out += "/";
    out += provider.id;
    // A URL with a host but no path adds nothing: substr(url.size()) is empty, where substr(npos)
    // would throw.
    out += url.substr(path_start == std::string_view::npos ? url.size() : path_start);
    return out;
  }
#endif
  return std::string(url);
}

bool insecure_endpoints_allowed() {
#if defined(TALLYLEAF_TEST_HOOKS)
  return standin_base() != nullptr;
#else
  return false;
#endif
}

}  // namespace tl::ai
