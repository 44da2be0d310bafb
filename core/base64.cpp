/*
 * Encodes bytes as padded Base64 and decodes it strictly, refusing foreign symbols, wrong padding
 * and non-zero leftover bits. Both directions work on 24-bit groups of three bytes or four
 * symbols, and the decoding table is derived from the encoding alphabet at compile time, so the
 * two cannot drift apart.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace tl {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  // -1 marks bytes outside the alphabet. '=' is one of them, so padding in the middle of a text is
  // refused as an invalid symbol.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

std::string symbol_error(std::string_view what, unsigned char symbol, std::size_t offset) {
  // what must be null-terminated, as the literals passed here are. The symbol is printed as its
  // byte value: '!' at position 4 gives "Invalid symbol 33, offset 4."
  return what.data() + std::string(" symbol ") + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char stops bytes from 0x80 up being sign-extended into the
  // neighbouring bits.
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[k])); };
  for (; i + 3 <= in.size(); i += 3) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One leftover byte fills two symbols and two leftover bytes fill three, with zero bits at the
  // end: "M" gives "TQ==" and "Hi" gives "SGk=".
  if (in.size() - i == 1) {
    std::uint32_t v = byte(i) << 16;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out += "==";
  } else if (in.size() - i == 2) {
    std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64_decode(std::string_view in) {
  // Padding may only end the text, at most two symbols, completing a quad.
  std::size_t pad = 0;
  while (pad < in.size() && in[in.size() - 1 - pad] == '=') ++pad;
  std::size_t body = in.size() - pad;
  // Symbols are checked before padding, so a text with both faults reports the symbol. The
  // decoding below can then use the table without meeting -1.
  for (std::size_t i = 0; i < body; ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (kTable[c] < 0) return fail(symbol_error("Invalid", c, i));
  }
  if (pad > 2 || in.size() % 4 != 0 || (pad > 0 && body % 4 + pad != 4)) {
    // "TWFuT" has one symbol over, too few bits for a byte, and gets the length message; "TQ"
    // merely lacks its padding.
    if (in.size() % 4 == 1 && pad == 0) return fail("Invalid input length.");
    return fail("Invalid padding");
  }

  std::string out;
  out.reserve(body / 4 * 3 + 2);
  std::size_t i = 0;
  for (; i + 4 <= body; i += 4) {
    std::uint32_t v = static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(in[i])]) << 18 |
                      static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(in[i + 1])]) << 12 |
                      static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(in[i + 2])]) << 6 |
                      static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(in[i + 3])]);
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  }
  std::size_t rest = body - i;  // 2 or 3 symbols before the padding
  if (rest == 2 || rest == 3) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < rest; ++k)
      v |= static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(in[i + k])]) << (18 - 6 * k);
    // Two symbols carry 12 bits for one byte and three carry 18 bits for two, so 4 or 2 bits are
    // left over and must be zero. "TR==" is refused at offset 1, since it would otherwise decode
    // to the same "M" as "TQ==".
    std::uint32_t stray = rest == 2 ? (v & 0xFFFF) : (v & 0xFF);
    if (stray != 0) {
      std::size_t last = i + rest - 1;
      return fail(symbol_error("Invalid last", static_cast<unsigned char>(in[last]), last));
    }
    out.push_back(static_cast<char>(v >> 16));
    if (rest == 3) out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out;
}

}  // namespace tl
