/*
 * Reads minisign keys and signatures into fixed-size arrays and checks data against them. The
 * parsers settle lengths and algorithm marks, so the verifying functions can work on the arrays
 * directly. Data reaches verification as a BLAKE2b-512 digest, made by a Prehash that verify and
 * verify_file fill or that a caller feeds itself. verify_prehashed then checks the key id, the
 * signature over the digest and, through verify_trusted_comment, the signature over the comment.
 */
#include "update/minisign.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sodium.h>

#include "base/os_error.h"
#include "core/base64.h"

namespace tl::update {
namespace {

// The header keeps the hash state as 384 raw bytes, without including sodium.h. A libsodium state
// that outgrew them would be written past the end of state_, so the build stops instead.
static_assert(sizeof(crypto_generichash_blake2b_state) <= 384);

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// A signature file is four short lines; anything much longer is not one.
constexpr std::size_t kMaxSignatureText = 4096;

bool sodium_ready() {
  // sodium_init gives 1 when it has already run, so >= 0 covers both kinds of success. The static
  // keeps the first answer for the life of the process, a failure included.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Takes LF and CRLF line ends. Blank lines are kept, but a final newline adds none: "a\r\n\nb\n"
// gives "a", "" and "b". The lines are views into `text`.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  // Reads N bytes without looking at the length of `from`; the callers check the decoded size
  // first.
  std::memcpy(out.data(), from.data(), N);
}

Result<PublicKey> parse_key_line(std::string_view line) {
  auto raw = base64_decode(trim(line));
  // Algorithm mark, key id, key: 42 bytes, which Base64 writes as the 56 characters
  // parse_public_key looks for.
  if (!raw || raw->size() != 2 + 8 + 32) return fail("the update key is not a minisign public key");
  if (raw->compare(0, 2, "Ed") != 0) return fail("the update key is not an Ed25519 minisign key");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

}  // namespace

std::string key_id_hex(const KeyId& id) {
  std::string out;
  char buf[3];
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", id[i]);
    out += buf;
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("no update key is configured");
  // The bare key line is 56 characters; the configured form wraps the file.
  if (text.size() == 56) return parse_key_line(text);
  auto file = base64_decode(text);
  if (!file) return fail("the update key is not valid Base64");
  // The lines point into *file, which has to stay alive until the key line is decoded.
  auto lines = split_lines(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return fail("the update key is not a minisign public key");
  return parse_key_line(lines[1]);
}

Result<Signature> parse_signature(std::string_view text) {
  // Declared out here because `text` and the lines cut from it point into it after the Base64
  // branch.
  std::string decoded;
  text = trim(text);
  // Checked before decoding. The doubled limit leaves room for Base64, which turns 4096 bytes into
  // 5464 characters.
  if (text.size() > kMaxSignatureText * 2) return fail("the update signature is too long");
  if (!text.starts_with(kUntrusted)) {
    auto d = base64_decode(text);
    if (!d) return fail("the update signature is not a minisign signature");
    decoded = std::move(*d);
    text = decoded;
  }
  auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the update signature is not a minisign signature");

  auto sig = base64_decode(trim(lines[1]));
  if (!sig || sig->size() != 2 + 8 + 64) return fail("the update signature is not a minisign signature");
  // Case alone tells the two forms apart: "Ed" signs the raw file, "ED" its hash, and the hash is
  // what verify_prehashed works on.
  if (sig->compare(0, 2, "Ed") == 0)
    return fail("the update signature uses the legacy unhashed form, which is not accepted");
  if (sig->compare(0, 2, "ED") != 0) return fail("the update signature uses an unknown algorithm");

  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return fail("the update signature is not a minisign signature");

  Signature out;
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));
  // Not trimmed: the global signature covers these exact bytes, so dropping a trailing space would
  // make verify_trusted_comment fail.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

Prehash::Prehash() {
  sodium_ready();
  crypto_generichash_blake2b_init(reinterpret_cast<crypto_generichash_blake2b_state*>(state_.data()),
                                  nullptr, 0, 64);
}

void Prehash::update(std::string_view bytes) {
  crypto_generichash_blake2b_update(reinterpret_cast<crypto_generichash_blake2b_state*>(state_.data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Ends the hash. The state is used up afterwards, so a second digest needs a new Prehash.
std::array<std::uint8_t, 64> Prehash::finish() {
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_blake2b_final(reinterpret_cast<crypto_generichash_blake2b_state*>(state_.data()),
                                   digest.data(), digest.size());
  return digest;
}

Result<void> verify_prehashed(const PublicKey& key, const Signature& sig,
                              const std::array<std::uint8_t, 64>& digest) {
  if (!sodium_ready()) return fail("the signature library could not start");
  // The id is a label, not proof. Comparing it first gives a wrong key its own message; the
  // signature check below decides.
  if (sig.key_id != key.key_id)
    return fail("the update was signed with key " + key_id_hex(sig.key_id) + ", not the trusted key " +
                key_id_hex(key.key_id));
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return fail("the update's signature does not match the downloaded file");
  return verify_trusted_comment(key, sig);
}

Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig) {
  if (!sodium_ready()) return fail("the signature library could not start");
  if (sig.key_id != key.key_id)
    return fail("the update was signed with key " + key_id_hex(sig.key_id) + ", not the trusted key " +
                key_id_hex(key.key_id));
  // The trusted comment is signed together with the file signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  // The format fixes the order: the 64 signature bytes, then the comment. A comment moved over
  // from another signature therefore fails.
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0)
    return fail("the update signature's trusted comment does not verify");
  return {};
}

Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
  Prehash h;
  h.update(data);
  return verify_prehashed(key, sig, h.finish());
}

Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(last_os_error());
  Prehash h;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before close(), which may change errno.
      auto err = last_os_error();
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    h.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return verify_prehashed(key, sig, h.finish());
}

}  // namespace tl::update
