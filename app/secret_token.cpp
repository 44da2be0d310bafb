/*
 * Makes secrets from the kernel's random source as hex text, and compares two.
 */
#include "app/secret_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace tl::app {

std::optional<std::string> random_secret() {
  std::array<unsigned char, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    // An interrupted call is retried; after a short read the next call fills the rest.
    if (n < 0 && errno != EINTR) return std::nullopt;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : bytes) {
    // High half first: 0x3f becomes "3f".
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // OR keeps any difference without leaving early.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tl::app
