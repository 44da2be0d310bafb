/*
 * Chooses how a workspace file is read and produces its text. kind_of maps the extension to a
 * FileKind, and extract_text uses that kind to read plain text itself or to pass the bytes and the
 * budget on to the extractor for the format.
 */
#include "search/extract.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace tl::search {

namespace {

// Extensions read as plain text: notes, Markdown and source code.
constexpr std::array<std::string_view, 52> kTextExtensions = {
    "txt",  "text", "md",   "markdown", "mdown", "rst",  "org",   "tex",  "bib",  "csv", "tsv", "log", "c",
    "h",    "cc",   "cpp",  "cxx",      "hpp",   "hh",   "py",    "js",   "mjs",  "cjs", "ts",  "tsx", "jsx",
    "java", "kt",   "rs",   "go",       "rb",    "php",  "swift", "cs",   "m",    "r",   "jl",  "lua", "sh",
    "bash", "zsh",  "sql",  "html",     "htm",   "css",  "scss",  "json", "yaml", "yml", "toml", "xml", "ini"};

// The folder part is cut off first, so the dot in "v1.2/readme" is not taken for an extension.
// "notes/Essay.MD" gives "md".
std::string lower_extension(std::string_view rel_path) {
  auto slash = rel_path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // A leading dot marks a hidden file, not an extension: ".bashrc" gives an empty string.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // The parameter is unsigned because std::tolower is undefined for negative char values.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

FileKind kind_of(std::string_view rel_path) {
  std::string ext = lower_extension(rel_path);
  if (ext.empty()) return FileKind::None;
  if (ext == "tldoc") return FileKind::Doc;
  if (ext == "tlslides") return FileKind::Deck;
  if (ext == "tlgraph") return FileKind::Graph;
  if (ext == "docx") return FileKind::Docx;
  if (ext == "pptx") return FileKind::Pptx;
  if (ext == "xlsx") return FileKind::Xlsx;
  if (ext == "pdf") return FileKind::Pdf;
  // The extension is lower case by now, so the entries of the list must be too.
  if (std::ranges::find(kTextExtensions, ext) != kTextExtensions.end()) return FileKind::Text;
  return FileKind::None;
}

// Nothing here resets the budget: its deadline runs from construction and its count only grows, so
// each file needs a fresh one.
Result<std::vector<TextUnit>> extract_text(FileKind kind, std::string_view bytes, Budget& budget) {
  switch (kind) {
    case FileKind::None:
      return std::vector<TextUnit>{};
    case FileKind::Text: {
      // Charged before the bytes are copied into a unit.
      if (!budget.take(bytes.size())) return fail(kTooMuchText);
      // A NUL byte marks binary data; UTF-16 text with ASCII characters in it is refused here as
      // well.
      if (bytes.find('\0') != std::string_view::npos) return fail("not a text file");
      TextUnit unit;
      unit.body = is_valid_utf8(bytes) ? std::string(bytes) : lossy_utf8(bytes);
      return std::vector<TextUnit>{std::move(unit)};
    }
    case FileKind::Doc:
    case FileKind::Deck:
    case FileKind::Graph:
      return extract_editor_file(kind, bytes, budget);
    case FileKind::Docx:
    case FileKind::Pptx:
    case FileKind::Xlsx:
      return extract_office_file(kind, bytes, budget);
    case FileKind::Pdf:
      return extract_pdf(bytes, budget);
  }
  return std::vector<TextUnit>{};
}

}  // namespace tl::search
