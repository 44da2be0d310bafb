// UTF-8 rules shared by the file commands, the bootstrap and the AI keys.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"

namespace tl {
namespace {

TEST(Text, WhiteSpaceAndUtf8) {
  EXPECT_EQ(trim_unicode_space(" \t\u00a0\u2003key\u3000\r\n\u0085"), "key");
  EXPECT_EQ(trim_unicode_space("\u200bkey"), "\u200bkey");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_TRUE(contains_white_space("a\u2028b"));
  EXPECT_TRUE(contains_white_space("a\u1680b"));
  EXPECT_FALSE(contains_white_space("a\u200bb\xff"));
  EXPECT_TRUE(is_valid_utf8("\u00e9\U0001F600"));
  for (std::string bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"})
    EXPECT_FALSE(is_valid_utf8("ok" + bad)) << bad;
}

TEST(Text, FirstScalarsCountsCodePointsNotBytes) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"abc", 2, "ab"},
      {"\u00e9t\u00e9", 2, "\u00e9t"},
      {"\U0001F600x", 1, "\U0001F600"},
      {"\xff" "ab", 2, "\xff" "a"},  // a malformed byte counts as one
      {"ab", 5, "ab"},
  };
  for (const auto& [text, count, want] : cases) EXPECT_EQ(first_scalars(text, count), want) << text;
}

}  // namespace
}  // namespace tl
