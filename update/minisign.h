#pragma once
// minisign public keys and signatures, verified with libsodium.
// Only prehashed signatures ("ED": Ed25519 over the BLAKE2b-512 of the file)
// are accepted; the legacy form signs the raw file and is refused.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};         // over BLAKE2b-512(file)
  std::string trusted_comment;                      // text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted_comment
};

// Accepts the key as configured (Base64 of the whole public key file) or the
// bare Base64 key line from that file.
Result<PublicKey> parse_public_key(std::string_view text);

// Accepts the signature file's text, or that text in Base64 (as update feeds
// carry it).
Result<Signature> parse_signature(std::string_view text);

// Incremental BLAKE2b-512, so a large package is hashed while it streams in.
class Prehash {
 public:
  Prehash();
  void update(std::string_view bytes);
  std::array<std::uint8_t, 64> finish();

 private:
  alignas(64) std::array<std::uint8_t, 384> state_{};
};

// Checks the key id and the trusted comment's signature, which covers the
// comment and the file signature but not the file itself: a comment can be
// believed before the file is there.
Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig);

// Checks the key id, the file signature and the trusted comment's signature.
Result<void> verify_prehashed(const PublicKey& key, const Signature& sig,
                              const std::array<std::uint8_t, 64>& digest);
Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view data);
// Streams the file at `path` through the hash.
Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::string& path);

// Key ids are shown as minisign shows them: 16 upper-case hex digits, the
// little-endian 64-bit number.
std::string key_id_hex(const KeyId& id);

}  // namespace tl::update
