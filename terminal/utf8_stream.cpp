#include "terminal/utf8_stream.h"

namespace tl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes s[0, n) into out and returns how many bytes it used. Without
// `final`, an incomplete but so far valid sequence at the end is left unused.
std::size_t decode_span(const unsigned char* s, std::size_t n, std::string& out, bool final) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (i < n && s[i] < 0x80) ++i;
    out.append(reinterpret_cast<const char*>(s) + run, i - run);
    if (i >= n) break;

    const unsigned char c = s[i];
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) need = 2, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) need = 2;
    else if (c == 0xED) need = 2, hi = 0x9F;  // no surrogates
    else if (c == 0xF0) need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) need = 3, hi = 0x8F;  // nothing above U+10FFFF
    else {
      out.append(kReplacement);
      ++i;
      continue;
    }

    std::size_t j = i + 1;
    int got = 0;
    while (got < need) {
      if (j >= n) {
        if (!final) return i;
        out.append(kReplacement);
        return n;
      }
      const unsigned char b = s[j];
      const unsigned char l = got == 0 ? lo : 0x80, h = got == 0 ? hi : 0xBF;
      if (b < l || b > h) break;
      ++j;
      ++got;
    }
    if (got == need) out.append(reinterpret_cast<const char*>(s) + i, j - i);
    else out.append(kReplacement);  // the valid prefix s[i, j) is one maximal subpart
    i = j;
  }
  return n;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

void Utf8Stream::decode(std::string_view piece, std::string& out) {
  if (tail_.empty()) {
    std::size_t used = decode_span(bytes(piece), piece.size(), out, false);
    tail_.assign(piece.substr(used));
    return;
  }
  std::string joined = std::move(tail_);
  joined.append(piece);
  tail_.clear();
  std::size_t used = decode_span(bytes(joined), joined.size(), out, false);
  tail_.assign(joined, used);
}

void Utf8Stream::finish(std::string& out) {
  if (tail_.empty()) return;
  decode_span(bytes(tail_), tail_.size(), out, true);
  tail_.clear();
}

}  // namespace tl
