// The small rules of chat requests that are easiest to get subtly wrong.
#include <gtest/gtest.h>

#include <limits>

#include "ai/assistant_prompt.h"
#include "ai/chat_rules.h"
#include "ai/providers.h"

namespace tl::ai {
namespace {

TEST(AiRules, RetryAfterCountsOnlyWholeSeconds) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"3", 3},
      {"+7", 7},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},  // does not fit in 64 bits
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"++3", std::nullopt},
      {"+", std::nullopt},
      {"3.5", std::nullopt},
      {"3\t", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_retry_after(text), want) << text;
}

TEST(AiRules, WaitsDoubleFromFourAndStayBetweenOneAndTwenty) {
  EXPECT_EQ(wait_seconds(std::nullopt, 0), 4u);
  EXPECT_EQ(wait_seconds(std::nullopt, 1), 8u);
  EXPECT_EQ(wait_seconds(std::nullopt, 2), 16u);
  EXPECT_EQ(wait_seconds(std::nullopt, 3), 20u);
  EXPECT_EQ(wait_seconds(std::nullopt, 40), 20u);
  EXPECT_EQ(wait_seconds(0, 0), 1u);
  EXPECT_EQ(wait_seconds(3, 2), 3u);
  EXPECT_EQ(wait_seconds(21, 0), 20u);
  EXPECT_EQ(wait_seconds(std::numeric_limits<std::uint64_t>::max(), 0), 20u);
}

TEST(AiRules, ContextIsCutInCharactersUnderItsHeading) {
  const std::string prompt(ASSISTANT_SYSTEM_PROMPT);
  EXPECT_EQ(system_text("", 100), prompt);
  EXPECT_EQ(system_text("anything", 0), prompt);
  // Two-, three- and four-byte characters count one each.
  EXPECT_EQ(system_text("\u00e9\u20ac\U0001F600xyz", 4), prompt + "\n\n# Tallyleaf context\n\u00e9\u20ac\U0001F600x");
  EXPECT_EQ(system_text("short", 40000), prompt + "\n\n# Tallyleaf context\nshort");
  // A caller's own instructions take the prompt's place, with the same cut.
  EXPECT_EQ(system_text("", 100, "JSON only."), "JSON only.");
  EXPECT_EQ(system_text("material", 3, "JSON only."), "JSON only.\n\n# Tallyleaf context\nmat");
}

TEST(AiRules, ModelChoiceFollowsFragmentsAndSkipsSpecialModels) {
  const ProviderSpec& groq = **find_provider("groq");
  const ProviderSpec& mistral = **find_provider("mistral");
  struct Case {
    std::vector<std::string> listed;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "openai/gpt-oss-120b"},
      {{"whisper-large-v3", "text-embed-3"}, "openai/gpt-oss-120b"},
      // The best fragment wins over list order; the first listed match within it.
      {{"llama-3.3-70b-versatile", "Qwen3-32B", "OpenAI/GPT-OSS-120B", "gpt-oss-120b-b"}, "OpenAI/GPT-OSS-120B"},
      {{"gpt-oss-120b-safeguard", "llama-guard-3.3-70b", "meta/llama-3.3-70b"}, "meta/llama-3.3-70b"},
      {{"qwen-tts", "QWEN-Image", "qwen-rerank", "qwen-moderation", "qwen/qwen3"}, "qwen/qwen3"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_model(groq, c.listed), c.want);
  EXPECT_EQ(choose_model(mistral, {"mistral-large"}), "mistral-small-latest");  // no fragments
}

TEST(AiRules, ErrorDetailTakesTheFirstTextInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"message":"a","error":{"message":"b"},"detail":"c"})", "a"},
      {R"({"message":5,"error":{"message":"b"},"detail":"c"})", "b"},
      {R"({"error":"flat","detail":"c"})", "c"},
      {R"([{"detail":"first"},{"detail":"second"}])", "first"},
      {R"([])", ""},
      {R"("just text")", ""},
      {"<html>", ""},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(error_detail(body), want) << body;
}

TEST(AiRules, RetryHintsFromErrorBodiesRoundUpToWholeSeconds) {
  auto retry_info = [](const std::string& delay) {
    return R"([{"error":{"code":429,"details":[{"@type":"type.googleapis.com/google.rpc.Help"},)"
           R"({"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":")" + delay + R"("}]}}])";
  };
  auto message = [](const std::string& text) { return R"({"error":{"message":")" + text + R"("}})"; };
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {retry_info("33s"), 33},
      {retry_info("0.2s"), 1},
      {retry_info("4.000s"), 4},
      {retry_info("33"), std::nullopt},
      {retry_info("soon"), std::nullopt},
      {message("Rate limit reached. Please try again in 7.5s. Visit the docs."), 8},
      {message("Please try again in 1m30.5s."), 91},
      {message("Please Try Again In 450ms."), 1},
      {message("Please try again in 2h."), 7200},
      {message("Please try again in a moment."), std::nullopt},
      {message("try again in 3 seconds"), std::nullopt},
      {message("Please try again in 99999999999999999999s"), 1000000000000u},  // long enough to fall back
      {R"({"error":{"message":"Quota exceeded."}})", std::nullopt},
      {"<html>busy</html>", std::nullopt},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(body_retry_hint(body), want) << body;
}

TEST(AiRules, OnlyAnInvalidKeyReasonMakesA400ARejectedKey) {
  const std::string invalid =
      R"([{"error":{"code":400,"status":"INVALID_ARGUMENT","details":[{"reason":"API_KEY_INVALID"}]}}])";
  EXPECT_EQ(refusal_status(400, invalid), 401);
  EXPECT_EQ(refusal_status(400, R"({"error":{"details":[{"reason":"API_KEY_INVALID"}]}})"), 401);
  EXPECT_EQ(refusal_status(400, R"({"error":{"message":"API_KEY_INVALID is not a model"}})"), 400);
  EXPECT_EQ(refusal_status(429, invalid), 429);
  EXPECT_EQ(refusal_status(400, "not json"), 400);
}

}  // namespace
}  // namespace tl::ai
