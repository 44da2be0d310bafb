#pragma once
// Makes minisign-format keys and signatures with libsodium, so tests sign
// their own packages instead of carrying fixtures.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl::testing {

struct SigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static SigningKey generate();
  // The public key file's text, and that text in Base64 (the configured form).
  std::string public_key_file() const;
  std::string public_key_setting() const;
  // A signature file for `data`. `prehashed` false gives the legacy form.
  std::string sign(std::string_view data, std::string_view trusted_comment = "timestamp:0\tfile:package",
                   bool prehashed = true) const;
};

}  // namespace tl::testing
