/*
 * Decodes UTF-8 by hand so that text can be trimmed, searched, checked and cut without splitting a
 * code point. decode alone judges whether a sequence is well formed, and the scans step by the
 * length it returns; that is at least 1, so they also end on malformed bytes. The views handed
 * back point into the caller's text and must not outlive it.
 */
#include "ai/text.h"

#include <cstdint>

namespace tl::ai {
namespace {

// Decodes one code point at `pos`; malformed bytes decode as one unit each
// and never count as white space.
struct Decoded {
  char32_t cp;
  std::size_t len;
  bool ok;
};

// Needs pos < s.size(), since the first byte is read unchecked. E2 82 AC, for example, starts as 2
// and becomes 0x82, then 0x20AC, with length 3.
Decoded decode(std::string_view s, std::size_t pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return {b, 1, true};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  if (pos + len > s.size()) return {0xFFFD, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (c & 0x3F);
  }
  // `min` refuses overlong forms: C0 80 would decode to 0, below 0x80. Surrogates are no scalar
  // values either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, len, true};
}

// Length of the code point that ends just before `end`, or 0 when the bytes
// there are not a well-formed sequence.
std::size_t last_len(std::string_view s, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  if (start == end) return 0;
  Decoded d = decode(s, start);
  // The sequence must end exactly at `end`: for "a" followed by a stray 0x80, decoding from "a"
  // gives length 1 and stops short, so the answer is 0.
  return d.ok && start + d.len == end ? d.len : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode(text, begin);
    if (!d.ok || !is_white_space(d.cp)) break;
    begin += d.len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t len = last_len(text, end);
    // A malformed tail gives length 0 and ends the trimming, so broken bytes are kept.
    if (len == 0 || !is_white_space(decode(text, end - len).cp)) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    if (d.ok && is_white_space(d.cp)) return true;
    i += d.len;
  }
  return false;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    Decoded d = decode(text, i);
    if (!d.ok) return false;
    i += d.len;
  }
  return true;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // A malformed byte counts as one; a `count` beyond the end gives the whole text.
  for (std::size_t n = 0; n < count && i < text.size(); ++n) i += decode(text, i).len;
  return text.substr(0, i);
}

std::string replace_all(std::string text, std::string_view needle, std::string_view with) {
  if (needle.empty()) return text;
  // The search resumes after the inserted text, so a `with` that contains `needle` cannot loop:
  // "a" to "aa" turns "aba" into "aabaa".
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + with.size()))
    text.replace(pos, needle.size(), with);
  return text;
}

}  // namespace tl::ai
