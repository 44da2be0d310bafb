// Saving, checking and removing provider keys against the stand-in and the
// session's real secret store.
#include "tests/ai/ai_fixture.h"

namespace tl::testing {
namespace {

struct SetKeyCase {
  const char* name;
  std::string provider;
  std::string typed;
  Json reply;              // what the provider answers the check with; null = default (200)
  const char* error;       // nullptr = saved
  std::string stored;      // the key found in the store afterwards ("" = none)
  bool asked;              // a check request reached the provider
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as the struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const SetKeyCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AiKeys : public AiTest, public ::testing::WithParamInterface<SetKeyCase> {};

const std::string k16 = "gsk_0123456789ab";  // exactly 16 bytes

// Rows are grouped by what they separate. Lengths of 16 and 15 bytes sit on either side of the
// limit, while the inner-space key has 21 bytes, so its length can't be why it is refused. Status
// 429 saves the key for nvidia but leaves gemini's unchecked and unsaved. Row names become test
// names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AiKeys,
    ::testing::Values(
        SetKeyCase{"SurroundingWhiteSpaceTrimmed", "groq", "  " + k16 + "cd\n", nullptr, nullptr, k16 + "cd", true},
        SetKeyCase{"UnicodeWhiteSpaceAtEndsTrimmed", "groq", "\u3000" + k16 + "\u00a0", nullptr, nullptr, k16, true},
        SetKeyCase{"SixteenBytesIsChecked", "groq", k16, nullptr, nullptr, k16, true},
        SetKeyCase{"FifteenBytesRefused", "groq", k16.substr(0, 15), nullptr,
                   "That doesn't look like a Groq API key. Copy the whole key.", "", false},
        SetKeyCase{"SpaceInsideRefused", "groq", "gsk_01234 56789abcdef", nullptr,
                   "That doesn't look like a Groq API key. Copy the whole key.", "", false},
        SetKeyCase{"NoBreakSpaceInsideRefused", "mistral", "gsk_01234\u00a056789abcdef", nullptr,
                   "That doesn't look like a Mistral API key. Copy the whole key.", "", false},
        SetKeyCase{"NvidiaBusyStillProvesKey", "nvidia", k16, Json{{"kind", "status"}, {"status", 429}}, nullptr, k16,
                   true},
        SetKeyCase{"NvidiaServerErrorStillProvesKey", "nvidia", k16, Json{{"kind", "status"}, {"status", 500}},
                   nullptr, k16, true},
        SetKeyCase{"NvidiaUnauthorisedRejects", "nvidia", k16, Json{{"kind", "status"}, {"status", 401}},
                   "NVIDIA rejected that key. Check you copied all of it.", "", true},
        SetKeyCase{"GeminiBusyCannotCheck", "gemini", k16, Json{{"kind", "status"}, {"status", 429}},
                   "Gemini couldn't check the key right now. Try again.", "", true},
        SetKeyCase{"BadRequestRejects", "mistral", k16, Json{{"kind", "status"}, {"status", 400}},
                   "Mistral rejected that key. Check you copied all of it.", "", true},
        SetKeyCase{"ForbiddenRejects", "openrouter", k16, Json{{"kind", "status"}, {"status", 403}},
                   "OpenRouter rejected that key. Check you copied all of it.", "", true},
        SetKeyCase{"RedirectIsNotFollowed", "sambanova", k16,
                   Json{{"kind", "status"}, {"status", 302}, {"headers", {{"location", "/elsewhere"}}}},
                   "SambaNova couldn't check the key right now. Try again.", "", true},
        SetKeyCase{"NoAnswer", "groq", k16, Json{{"kind", "hang_up"}},
                   "Couldn't reach Groq. Check your internet connection.", "", true},
        SetKeyCase{"UnknownProvider", "Groq", k16, nullptr, "Unknown AI provider.", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AiKeys, SetKey) {
  const SetKeyCase& c = GetParam();
  if (!c.reply.is_null()) standin_->script(c.provider, "*", Json::array({c.reply}));

  auto result = call("ai_set_key", Json{{"providerId", c.provider}, {"key", c.typed}});
  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  } else {
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->is_null());
  }

  Json log = standin_->log();
  // An exact count: a retry or a followed redirect would log a second request and fail here.
  ASSERT_EQ(log.size(), c.asked ? 1u : 0u) << log.dump();
  if (c.asked) {
    const Json& r = log[0];
    // The trimmed key, and only in this header.
    std::string sent = c.stored.empty() ? k16 : c.stored;
    // A rejected row stores nothing, so the expected header falls back to k16; a new row that is
    // asked and rejected must therefore type exactly k16. For the first row this expects "Bearer
    // gsk_0123456789abcd".
    EXPECT_EQ(r["headers"]["authorization"], "Bearer " + sent);
    // Dereferenced unchecked, which holds because the unknown-provider row expects no request and
    // never gets here.
    auto p = *ai::find_provider(c.provider);
    if (p->verify_by_chat) {
      EXPECT_EQ(r["method"], "POST");
      EXPECT_EQ(r["path"], "/nvidia/v1/chat/completions");
      // Compared as parsed JSON, so key order and spacing in the body don't matter.
      EXPECT_EQ(Json::parse(r["body"].get<std::string>()),
                (Json{{"model", "meta/llama-3.3-70b-instruct"},
                      {"max_tokens", 1},
                      {"messages", Json::array({{{"role", "user"}, {"content", "hi"}}})}}));
    } else {
      EXPECT_EQ(r["method"], "GET");
    }
  }

  // "Groq" with a capital is not a known id, so that row skips the store and status checks.
  if (auto p = ai::find_provider(c.provider)) {
    auto stored = stored_key(c.provider);
    EXPECT_EQ(stored.value_or(""), c.stored);
    auto status = call("ai_key_status", Json{{"providerId", c.provider}});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, !c.stored.empty());
  }
}

using AiKeyStore = AiTest;

TEST_F(AiKeyStore, RefusedKeyLeavesThePreviousOneInPlace) {
  store_key("groq", "gsk_previous_key_0001");
  // One entry answers one check, so the second save below meets the default success.
  standin_->script("groq", "models", Json::array({{{"kind", "status"}, {"status", 401}}}));
  auto result = call("ai_set_key", Json{{"providerId", "groq"}, {"key", "gsk_new_key_00000002"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(stored_key("groq"), "gsk_previous_key_0001");

  // A successful save replaces it.
  ASSERT_TRUE(call("ai_set_key", Json{{"providerId", "groq"}, {"key", "gsk_new_key_00000002"}}));
  EXPECT_EQ(stored_key("groq"), "gsk_new_key_00000002");
}

TEST_F(AiKeyStore, StatusAndClearNeverFail) {
  // An empty item reads as no key, for the status and for a chat.
  store_key("mistral", "");
  EXPECT_EQ(*call("ai_key_status", Json{{"providerId", "mistral"}}), false);
  auto chat = call("ai_chat", chat_args({"mistral"}, Json::array({user("hi")})));
  ASSERT_FALSE(chat);
  EXPECT_EQ(chat.error(), "No free AI keys saved. Add one to continue.");

  store_key("gemini", "AIzaSy-test-key-000000");
  EXPECT_EQ(*call("ai_key_status", Json{{"providerId", "gemini"}}), true);
  EXPECT_EQ(*call("ai_clear_key", Json{{"providerId", "gemini"}}), Json());
  EXPECT_EQ(*call("ai_key_status", Json{{"providerId", "gemini"}}), false);
  // The item itself must be gone; an empty string left in the store would fail here.
  EXPECT_FALSE(stored_key("gemini"));
  // Clearing again, or an unknown id, is still fine.
  EXPECT_EQ(*call("ai_clear_key", Json{{"providerId", "gemini"}}), Json());
  EXPECT_EQ(*call("ai_clear_key", Json{{"providerId", "nobody"}}), Json());
  EXPECT_EQ(*call("ai_key_status", Json{{"providerId", "nobody"}}), false);
  // Status, clearing and the refused chat are all settled without a request to a provider.
  EXPECT_TRUE(standin_->log().empty());
}

TEST_F(AiKeyStore, WrongArgumentTypesGetTheBridgeError) {
  // The number fits in a signed 64-bit integer, so the message can repeat every digit; as a double
  // it would be rounded.
  auto r = call("ai_set_key", Json{{"providerId", "groq"}, {"key", 1234567890123456789}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `key` for command `ai_set_key`: invalid type: integer `1234567890123456789`, expected a "
            "string");
  r = call("ai_key_status", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `providerId` for command `ai_key_status`: command ai_key_status missing required "
                       "key providerId");
}

}  // namespace
}  // namespace tl::testing
