// Text of PDFs with poppler's C++ library, page by page.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

#include "base/text.h"
#include "search/extract.h"

namespace tl::search {

namespace {
void quiet(const std::string&, void*) {}
}  // namespace

Result<std::vector<TextUnit>> extract_pdf(std::string_view bytes, Budget& budget) {
  // Broken files make poppler talk on standard error; the reason goes to
  // `skipped` instead.
  static std::once_flag silenced;
  std::call_once(silenced, [] { poppler::set_debug_error_function(quiet, nullptr); });

  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) return fail("not a readable PDF");
  if (doc->is_locked()) return fail("encrypted PDF");

  std::vector<TextUnit> units;
  int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    if (budget.expired()) return fail(kTookTooLong);
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    TextUnit unit;
    unit.page = i + 1;
    if (page) {
      poppler::byte_array utf8 = page->text().to_utf8();
      unit.body = lossy_utf8(std::string_view(utf8.data(), utf8.size()));
      // poppler ends a page with a form feed; it would show in snippets.
      for (char& c : unit.body)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') c = ' ';
    }
    if (!budget.take(unit.body.size())) return fail(kTooMuchText);
    units.push_back(std::move(unit));
  }
  if (!units.empty()) {
    poppler::byte_array title = doc->info_key("Title").to_utf8();
    units.front().title = lossy_utf8(std::string_view(title.data(), title.size()));
  }
  return units;
}

}  // namespace tl::search
