#pragma once
// UTF-8 decoding of a byte stream that arrives in pieces.
#include <string>
#include <string_view>

namespace tl {

// Decodes successive pieces of one stream. Valid text passes through; each
// maximal invalid subpart becomes one U+FFFD (as browsers decode). A sequence
// cut off by the end of a piece is held back and completed by the next piece,
// so a character split across two reads is never mangled.
class Utf8Stream {
 public:
  // Appends the decoded text of `piece` (and of any held-back tail) to `out`.
  void decode(std::string_view piece, std::string& out);
  // End of stream: a held-back incomplete sequence becomes U+FFFD.
  void finish(std::string& out);
  bool holding() const { return !tail_.empty(); }

 private:
  std::string tail_;
};

}  // namespace tl
