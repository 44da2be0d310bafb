/*
 * Checks that a byte stream cut at arbitrary points decodes to the same text as the whole, and
 * that malformed bytes turn into replacement characters.
 */
#include "terminal/utf8_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace tl {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  std::string expect;
};

TEST(Utf8Stream, DecodesPiecesWithoutManglingSplitCharacters) {
  // The number of replacements matters. E0 80 80 gives three, because 80 cannot follow E0 and so
  // each byte fails alone, while F0 9F 98 is a valid beginning and gives one. Literals such as
  // "\x82\xAC" "b" are split because a hex escape would otherwise take in the b.
  const std::vector<Case> cases = {
      {"ascii", {"hello", " world"}, "hello world"},
      {"euro split 1+2", {"a\xE2", "\x82\xAC" "b"}, "a€b"},
      {"euro split 2+1", {"\xE2\x82", "\xAC"}, "€"},
      {"four bytes split every byte", {"\xF0", "\x9F", "\x98", "\x80"}, "😀"},
      {"split then ascii continues", {"x\xC3", "\xA9y", "z"}, "xéyz"},
      {"empty pieces in between", {"\xE2", "", "\x82", "", "\xAC"}, "€"},
      {"cut sequence then ascii", {"\xE2\x82", "A"}, R + "A"},
      {"lone continuation", {"a\x80" "b"}, "a" + R + "b"},
      {"invalid lead bytes", {"\xC0\xC1\xF5\xFF"}, R + R + R + R},
      {"overlong three-byte", {"\xE0\x80\x80"}, R + R + R},
      {"surrogate", {"\xED\xA0\x80"}, R + R + R},
      {"beyond U+10FFFF", {"\xF4\x90\x80\x80"}, R + R + R + R},
      {"maximal subpart is one replacement", {"\xF0\x9F\x98" "A"}, R + "A"},
      {"incomplete at end of stream", {"ok\xF0\x9F"}, "ok" + R},
      {"replacement character passes through", {R}, R},
  };
  for (const auto& c : cases) {
    Utf8Stream s;
    std::string out;
    for (const auto& p : c.pieces) s.decode(p, out);
    // Must follow the last piece: only here does an unfinished tail such as F0 9F become a
    // replacement.
    s.finish(out);
    EXPECT_EQ(out, c.expect) << c.what;
  }
}

TEST(Utf8Stream, HoldsBackOnlyAnIncompleteTail) {
  Utf8Stream s;
  std::string out;
  s.decode("ab\xE2\x82", out);
  EXPECT_EQ(out, "ab");
  // E2 82 is held until AC completes it, while "ab" was delivered at once.
  EXPECT_TRUE(s.holding());
  s.decode("\xAC", out);
  EXPECT_EQ(out, "ab€");
  EXPECT_FALSE(s.holding());
}

}  // namespace
}  // namespace tl
