/*
 * Builds minisign key and signature text around an Ed25519 key pair held in memory. Key generation
 * also draws a random id, which goes into both the public key and each signature so that a
 * verifier can pair them. Signing runs twice: first over the data or its digest, then over that
 * signature joined with the trusted comment.
 */
#include "tests/support/minisign_signer.h"

#include <cstdio>
#include <stdexcept>

#include <sodium.h>

#include "core/base64.h"

namespace tl::testing {
namespace {

std::string bytes(const auto& a) { return std::string(reinterpret_cast<const char*>(a.data()), a.size()); }

// Walks from the last byte to the first, so the id bytes 01 02 03 04 05 06 07 08 print as
// 0807060504030201.
std::string hex_id(const std::array<std::uint8_t, 8>& id) {
  std::string out;
  char buf[3];
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", id[i]);
    out += buf;
  }
  return out;
}

}  // namespace

SigningKey SigningKey::generate() {
  // A library that is already set up returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  SigningKey k;
  crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
  randombytes_buf(k.key_id.data(), k.key_id.size());
  return k;
}

std::string SigningKey::public_key_file() const {
  return "untrusted comment: minisign public key " + hex_id(key_id) + "\n" +
         base64_encode("Ed" + bytes(key_id) + bytes(public_key)) + "\n";
}

std::string SigningKey::public_key_setting() const { return base64_encode(public_key_file()); }

std::string SigningKey::sign(std::string_view data, std::string_view trusted_comment, bool prehashed) const {
  std::string message(data);
  if (prehashed) {
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_blake2b(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
    message = bytes(digest);
  }
  std::array<std::uint8_t, 64> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key.data());
  // The raw signature comes first, then the comment without its label or newline; changing either
  // one invalidates the second signature.
  std::string global_msg = bytes(sig) + std::string(trusted_comment);
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                       global_msg.size(), secret_key.data());
  return "untrusted comment: signature from minisign secret key\n" +
         base64_encode(std::string(prehashed ? "ED" : "Ed") + bytes(key_id) + bytes(sig)) + "\n" +
         "trusted comment: " + std::string(trusted_comment) + "\n" + base64_encode(bytes(global)) + "\n";
}

}  // namespace tl::testing
