#pragma once
// Turning one workspace file into the text the index holds: one unit for most
// files, one per page of a PDF and one per slide of a deck. Every extractor
// works within a budget (time and amount of text) so that one hostile file
// is skipped with a reason instead of stalling or exhausting the indexer.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tl::search {

enum class FileKind { None, Text, Doc, Deck, Graph, Docx, Pptx, Xlsx, Pdf };

// Decided by the extension alone, as the documents browser does.
FileKind kind_of(std::string_view rel_path);

struct TextUnit {
  std::optional<int> page;  // 1-based PDF page or slide number
  std::string title;        // a document's own title, where it has one
  std::string body;
};

struct Budget {
  static constexpr std::size_t kDefaultMaxText = 64u << 20;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::size_t max_text = kDefaultMaxText;
  // Inflated bytes any one part of a zip container may take; a small file
  // declaring hundreds of MB stops here.
  std::size_t max_part = 64u << 20;
  std::size_t used = 0;

  bool expired() const { return std::chrono::steady_clock::now() > deadline; }
  // Counts text taken in; false once over the limit.
  bool take(std::size_t n) {
    used += n;
    return used <= max_text;
  }
};

inline constexpr const char* kTooMuchText = "more than 64 MiB of text";
inline constexpr const char* kTookTooLong = "took longer than 5 s to read";

// The file's text, or why it was skipped. `bytes` is the whole file.
Result<std::vector<TextUnit>> extract_text(FileKind kind, std::string_view bytes, Budget& budget);

// The parts, by format family (each in its own file).
Result<std::vector<TextUnit>> extract_editor_file(FileKind kind, std::string_view bytes, Budget& budget);
Result<std::vector<TextUnit>> extract_office_file(FileKind kind, std::string_view bytes, Budget& budget);
Result<std::vector<TextUnit>> extract_pdf(std::string_view bytes, Budget& budget);

// The visible text of an HTML fragment (a slide's text box).
std::string html_fragment_text(std::string_view html);

}  // namespace tl::search
