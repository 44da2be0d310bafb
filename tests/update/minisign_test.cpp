/*
 * Exercises signature checking with freshly generated keys: text is parsed into a key and a
 * signature, and both are then applied to data in memory or to a file. Small helpers edit single
 * lines of a good signature file, so each refusal case differs from a valid one in a known place.
 * A signature file has four lines, counted from 0: an untrusted comment, the file signature, the
 * trusted comment and the global signature over the last two. Expected errors are compared word
 * for word.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/base64.h"
#include "tests/support/minisign_signer.h"
#include "tests/support/temp_dir.h"
#include "update/minisign.h"

namespace tl::update {
namespace {

using tl::testing::SigningKey;

// 70,024 bytes, more than 64 KiB, so that reading through a buffer of that size or less takes
// several rounds.
const std::string kPackage = "tallyleaf package bytes\n" + std::string(70000, 'x');

// Replaces line `n` (0-based) of a signature file.
std::string with_line(const std::string& sig, int n, const std::string& line) {
  std::string out;
  int i = 0;
  std::size_t start = 0;
  // Only lines that end in a newline are copied; text after the last newline is dropped. If n is
  // past the end, the copy has no replacement.
  for (std::size_t nl; (nl = sig.find('\n', start)) != std::string::npos; start = nl + 1, ++i)
    out += (i == n ? line : sig.substr(start, nl - start)) + "\n";
  return out;
}

std::string line(const std::string& sig, int n) {
  std::size_t start = 0;
  // Line n must exist. When no newline is left, find returns npos, and adding 1 wraps to 0, which
  // would silently start again at the first line.
  for (int i = 0; i < n; ++i) start = sig.find('\n', start) + 1;
  return sig.substr(start, sig.find('\n', start) - start);
}

// Flips one bit inside the Base64 payload of a line, keeping it valid Base64.
std::string flip_in_line(const std::string& sig, int n, std::size_t byte) {
  // The line must be Base64, so n is 1 or 3 here; byte counts within the decoded data and must lie
  // inside it.
  auto raw = *base64_decode(line(sig, n));
  raw[byte] ^= 0x01;
  return with_line(sig, n, base64_encode(raw));
}

TEST(Minisign, ConfiguredKeyAndSignatureFormsVerify) {
  auto k = SigningKey::generate();
  auto sig_text = k.sign(kPackage);
  // The key as configured (152 characters) and as the bare key line; the
  // signature as a file and as Base64 of the file (what a feed carries).
  ASSERT_EQ(k.public_key_setting().size(), 152u);
  // Two key forms times two signature forms: all four combinations must verify.
  for (const auto& key_text : {k.public_key_setting(), line(k.public_key_file(), 1)}) {
    for (const auto& sig_form : {sig_text, base64_encode(sig_text)}) {
      auto key = parse_public_key(key_text);
      ASSERT_TRUE(key) << key.error();
      auto sig = parse_signature(sig_form);
      ASSERT_TRUE(sig) << sig.error();
      // The parsed comment comes without its "trusted comment: " prefix.
      EXPECT_EQ(sig->trusted_comment, "timestamp:0\tfile:package");
      auto ok = verify(*key, *sig, kPackage);
      EXPECT_TRUE(ok) << ok.error();
    }
  }
}

TEST(Minisign, StreamedFileVerifiesAndAChangedFileDoesNot) {
  auto k = SigningKey::generate();
  auto key = *parse_public_key(k.public_key_setting());
  auto sig = *parse_signature(k.sign(kPackage));
  tl::testing::TempDir dir;
  auto write = [&](const std::string& name, const std::string& data) {
    // The temporary stream closes at the end of this statement, so the data is written out before
    // the path is used. Binary mode keeps newlines unchanged on every platform.
    std::ofstream(dir / name, std::ios::binary) << data;
    return (dir / name).string();
  };
  EXPECT_TRUE(verify_file(key, sig, write("good", kPackage)));
  auto truncated = verify_file(key, sig, write("short", kPackage.substr(0, kPackage.size() - 1)));
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error(), "the update's signature does not match the downloaded file");
  auto missing = verify_file(key, sig, (dir / "none").string());
  ASSERT_FALSE(missing);
  // A file that cannot be opened reports the system's error, not a signature mismatch.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(Minisign, RefusesWhatDoesNotVerify) {
  auto k = SigningKey::generate();
  auto other = SigningKey::generate();
  auto good = k.sign(kPackage);

  // A key from elsewhere that happens to carry the trusted key's id.
  auto impostor = other;
  // With the ids equal, the key id comparison passes and only the signature itself can reject the
  // file.
  impostor.key_id = k.key_id;

  struct Case {
    const char* name;
    std::string sig;
    std::string data;
    std::string error;
  };
  const Case cases[] = {
      {"another file", good, kPackage + "!", "the update's signature does not match the downloaded file"},
      {"another key", other.sign(kPackage), kPackage,
       "the update was signed with key " + key_id_hex(other.key_id) + ", not the trusted key " +
           key_id_hex(k.key_id)},
      {"same id, other key", impostor.sign(kPackage), kPackage,
       "the update's signature does not match the downloaded file"},
      {"changed trusted comment", with_line(good, 2, "trusted comment: timestamp:0\tfile:other"), kPackage,
       "the update signature's trusted comment does not verify"},
      {"changed global signature", flip_in_line(good, 3, 5), kPackage,
       "the update signature's trusted comment does not verify"},
      {"changed file signature", flip_in_line(good, 1, 20), kPackage,
       "the update's signature does not match the downloaded file"},
  };
  auto key = *parse_public_key(k.public_key_setting());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sig = parse_signature(c.sig);
    // Every altered signature must still parse, so that the refusal comes from verify.
    ASSERT_TRUE(sig) << sig.error();
    auto r = verify(key, *sig, c.data);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Minisign, RefusesMalformedSignaturesAndKeys) {
  auto k = SigningKey::generate();
  auto good = k.sign(kPackage);
  const std::string not_sig = "the update signature is not a minisign signature";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case sigs[] = {
      {"legacy form", k.sign(kPackage, "timestamp:0", false),
       "the update signature uses the legacy unhashed form, which is not accepted"},
      {"unknown algorithm", with_line(good, 1, base64_encode("XX" + base64_decode(line(good, 1))->substr(2))),
       "the update signature uses an unknown algorithm"},
      {"empty", "", not_sig},
      {"not Base64", "%%%", not_sig},
      {"two lines", good.substr(0, good.find("\ntrusted comment:") + 1), not_sig},
      {"no trusted comment", with_line(good, 2, "comment: x"), not_sig},
      {"short signature", with_line(good, 1, base64_encode(base64_decode(line(good, 1))->substr(0, 40))), not_sig},
      {"short global signature", with_line(good, 3, base64_encode("abc")), not_sig},
  };
  for (const auto& c : sigs) {
    SCOPED_TRACE(c.name);
    auto r = parse_signature(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }

  // "Xy" plus 40 bytes has the full key length of 42 (algorithm 2, id 8, key 32), so only the
  // algorithm is wrong. "Ed" plus 30 has the right algorithm but is 10 bytes short.
  const Case keys[] = {
      {"none", "", "no update key is configured"},
      {"not Base64", std::string(152, '*'), "the update key is not valid Base64"},
      {"a signature, not a key", base64_encode(good), "the update key is not a minisign public key"},
      {"wrong algorithm", base64_encode("untrusted comment: k\n" +
                                        base64_encode("Xy" + std::string(40, 'a')) + "\n"),
       "the update key is not an Ed25519 minisign key"},
      {"short key", base64_encode("untrusted comment: k\n" + base64_encode("Ed" + std::string(30, 'a')) + "\n"),
       "the update key is not a minisign public key"},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.name);
    auto r = parse_public_key(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace tl::update
