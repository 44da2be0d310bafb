// Text of Word, PowerPoint and Excel files: their XML parts, read out of the
// zip container with libzip and parsed with libxml2. Parts are inflated with
// a cap, whatever size they declare, and XML carrying a document type (the
// way to entity expansion; these formats never have one) is refused.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>

#include "search/extract.h"

namespace tl::search {

namespace {

// The wording repeats the default of Budget::max_part, so the two have to change together.
constexpr const char* kPartTooBig = "a part inflates to more than 64 MiB";
constexpr const char* kNotOffice = "not a readable office file";

// zip_discard closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlPtr = std::unique_ptr<xmlDoc, DocFree>;

class Container {
 public:
  // The 0 after the size leaves the buffer with the caller, and libzip reads from it in place, so
  // bytes must outlive the Container.
  static Result<Container> open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
      zip_error_fini(&error);
      return fail(kNotOffice);
    }
    zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!z) {
      // A failed open leaves the source with the caller, while a successful one hands it to the
      // archive. It is therefore freed here and on no other path.
      zip_source_free(source);
      return fail(kNotOffice);
    }
    return Container(ZipPtr(z));
  }

  bool has(const std::string& name) const { return zip_name_locate(zip_.get(), name.c_str(), 0) >= 0; }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    zip_int64_t n = zip_get_num_entries(zip_.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
      if (const char* name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), 0)) out.emplace_back(name);
    return out;
  }

  // The part's bytes; nullopt when there is no such part.
  Result<std::optional<std::string>> read(const std::string& name, const Budget& budget) const {
    zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), 0);
    // A missing part is a success holding an empty optional, which lets callers tell it from a
    // damaged one.
    if (index < 0) return std::optional<std::string>();
    zip_stat_t st;
    // Refuses by declared size before anything is inflated: a part declaring 300 MB stops here
    // under the default cap. An entry without a valid size goes on to the check in the loop.
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > budget.max_part)
      return fail(kPartTooBig);
    zip_file_t* file = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
    if (!file) return fail(kNotOffice);
    std::string out;
    char buffer[65536];
    for (;;) {
      zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
      if (got < 0) {
        zip_fclose(file);
        return fail(kNotOffice);
      }
      if (got == 0) break;
      // The declared size may lie: the cap holds for what actually comes out.
      if (out.size() + static_cast<std::size_t>(got) > budget.max_part) {
        zip_fclose(file);
        return fail(kPartTooBig);
      }
      out.append(buffer, static_cast<std::size_t>(got));
      // Checked after each chunk of at most 64 KiB, so the deadline can stop a large part midway.
      if (budget.expired()) {
        zip_fclose(file);
        return fail(kTookTooLong);
      }
    }
    zip_fclose(file);
    return std::optional<std::string>(std::move(out));
  }

 private:
  // Private, so a Container is made only from an archive that open() has accepted; the unique_ptr
  // makes it movable but not copyable.
  explicit Container(ZipPtr z) : zip_(std::move(z)) {}
  ZipPtr zip_;
};

Result<XmlPtr> parse_xml(const std::string& bytes) {
  if (bytes.find("<!DOCTYPE") != std::string::npos || bytes.find("<!ENTITY") != std::string::npos)
    return fail("XML with entity declarations");
  // No entity substitution, no DTD loading, no network.
  xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
  if (!doc) return fail("malformed XML");
  return XmlPtr(doc);
}

// libxml2 keeps the namespace prefix apart from the name, so Word's w:t and PowerPoint's a:t both
// read "t". The view points into the tree and is valid only while the document lives.
std::string_view local_name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Text runs ("t") joined inside a paragraph ("p"), a shared string ("si") or
// a cell; tabs and breaks as the reader sees them.
void collect_runs(const xmlNode* node, std::string& out) {
  // In a worksheet this passes over the text of a cell's v element, so numbers and the indexes
  // into the shared strings stay out of the result.
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string_view name = local_name(node);
    if (name == "t" || name == "instrText") {
      if (name == "t")
        for (const xmlNode* c = node->children; c; c = c->next)
          if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
      // Nothing below these two elements is walked; instrText holds field codes, which the reader
      // does not see.
      continue;
    }
    if (name == "tab") out += '\t';
    if (name == "br" || name == "cr") out += '\n';
    collect_runs(node->children, out);
    // Added after the children and without looking at what precedes it, so a Word table cell with
    // the single paragraph "A" gives "A" and two breaks.
    if (name == "p" || name == "si" || name == "is" || name == "tc") out += '\n';
  }
}

// Compares names without their prefix and returns the first match in attribute order. A missing
// and an empty attribute both give an empty string.
std::string attribute(const xmlNode* node, const char* name) {
  for (const xmlAttr* a = node->properties; a; a = a->next)
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0 && a->children && a->children->content)
      return reinterpret_cast<const char*>(a->children->content);
  return {};
}

// Appends matches in document order, nested ones included, and does not clear out first. The
// pointers belong to the document and must not be used after it is freed.
void find_elements(const xmlNode* node, std::string_view name, std::vector<const xmlNode*>& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (local_name(node) == name) out.push_back(node);
    find_elements(node->children, name, out);
  }
}

Result<std::string> part_text(const Container& zip, const std::string& name, Budget& budget) {
  auto bytes = zip.read(name, budget);
  if (!bytes) return fail(bytes.error());
  // A part that is absent counts as empty text, not as a failure.
  if (!*bytes) return std::string();
  auto doc = parse_xml(**bytes);
  if (!doc) return fail(doc.error());
  std::string out;
  collect_runs(xmlDocGetRootElement(doc->get()), out);
  if (!budget.take(out.size())) return fail(kTooMuchText);
  // The deadline check in read covers inflating only; parsing and walking the tree take time as
  // well.
  if (budget.expired()) return fail(kTookTooLong);
  return out;
}

// dc:title of docProps/core.xml, when set.
std::string core_title(const Container& zip, const Budget& budget) {
  auto bytes = zip.read("docProps/core.xml", budget);
  // The title is optional, so an unreadable or malformed part costs the file its title but does
  // not get it skipped.
  if (!bytes || !*bytes) return {};
  auto doc = parse_xml(**bytes);
  if (!doc) return {};
  std::vector<const xmlNode*> titles;
  find_elements(xmlDocGetRootElement(doc->get()), "title", titles);
  if (titles.empty()) return {};
  // This returns a newly allocated string, which is copied into out before it is freed.
  xmlChar* text = xmlNodeGetContent(titles.front());
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// For "ppt/slides/slide12.xml" end stops at the dot, start moves back over the two digits and the
// result is 12. A name without digits there, or a number too large for int, leaves n at 0.
int trailing_number(std::string_view name) {
  auto dot = name.rfind('.');
  auto end = dot == std::string_view::npos ? name.size() : dot;
  auto start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  int n = 0;
  std::from_chars(name.data() + start, name.data() + end, n);
  return n;
}

// The slide parts in presentation order: the presentation's slide list
// through its relationships, or by the numbers in the part names.
std::vector<std::string> slide_parts(const Container& zip, const Budget& budget) {
  std::vector<std::string> ordered;
  auto pres = zip.read("ppt/presentation.xml", budget);
  auto rels = zip.read("ppt/_rels/presentation.xml.rels", budget);
  // If either part is missing, unreadable or malformed, ordered stays empty and the part names are
  // used instead.
  if (pres && *pres && rels && *rels) {
    auto pdoc = parse_xml(**pres);
    auto rdoc = parse_xml(**rels);
    if (pdoc && rdoc) {
      std::map<std::string, std::string> targets;
      std::vector<const xmlNode*> found;
      find_elements(xmlDocGetRootElement(rdoc->get()), "Relationship", found);
      for (const xmlNode* r : found) targets[attribute(r, "Id")] = attribute(r, "Target");
      // find_elements appends, so the relationships have to be removed before the slide entries
      // are collected.
      found.clear();
      find_elements(xmlDocGetRootElement(pdoc->get()), "sldId", found);
      for (const xmlNode* s : found) {
        auto t = targets.find(attribute(s, "id"));  // r:id; the prefix is not part of the name
        if (t == targets.end()) continue;
        std::string target = t->second;
        // Part names in the zip have no leading slash, so an absolute target loses it. A relative
        // one starts from the folder of presentation.xml: "slides/slide1.xml" becomes
        // "ppt/slides/slide1.xml".
        if (target.starts_with("/")) target.erase(0, 1);
        else target = "ppt/" + target;
        ordered.push_back(target);
      }
    }
  }
  if (!ordered.empty()) return ordered;
  // The prefix up to "slide" keeps out the relationship parts under ppt/slides/_rels/.
  for (const auto& name : zip.names())
    if (name.starts_with("ppt/slides/slide") && name.ends_with(".xml")) ordered.push_back(name);
  // Compared as numbers, slide2 comes before slide10; as strings they would be the other way
  // round.
  std::ranges::sort(ordered, {}, [](const std::string& n) { return trailing_number(n); });
  return ordered;
}

}  // namespace

// A presentation gives one unit per slide, a Word or Excel file a single unit for everything. An
// error in any part whose text is collected fails the whole file, so no partial text is returned.
Result<std::vector<TextUnit>> extract_office_file(FileKind kind, std::string_view bytes, Budget& budget) {
  auto zip = Container::open(bytes);
  if (!zip) return fail(zip.error());
  std::vector<TextUnit> units;

  if (kind == FileKind::Pptx) {
    int number = 0;
    for (const auto& part : slide_parts(*zip, budget)) {
      auto text = part_text(*zip, part, budget);
      if (!text) return fail(text.error());
      TextUnit unit;
      // The page is the position in the list, not the number in the part name: slide12.xml in
      // third place is page 3. A listed part missing from the zip keeps its page with an empty
      // body.
      unit.page = ++number;
      unit.body = std::move(*text);
      units.push_back(std::move(unit));
    }
    if (units.empty()) return fail(kNotOffice);
    // The title belongs to the whole file, so only the first unit carries it.
    units.front().title = core_title(*zip, budget);
    return units;
  }

  TextUnit unit;
  unit.title = core_title(*zip, budget);
  std::vector<std::string> parts;
  if (kind == FileKind::Docx) {
    parts.push_back("word/document.xml");
    // Headers, footers and notes follow the main text in archive order; other parts under word/,
    // such as styles.xml, are left out.
    for (const auto& name : zip->names())
      if (name.starts_with("word/") && name.ends_with(".xml") &&
          (name.starts_with("word/header") || name.starts_with("word/footer") || name == "word/footnotes.xml" ||
           name == "word/endnotes.xml"))
        parts.push_back(name);
  } else {
    // Holds the strings that cells refer to by index. The worksheets are read too, for strings
    // written inline in a cell.
    parts.push_back("xl/sharedStrings.xml");
    for (const auto& name : zip->names())
      if (name.starts_with("xl/worksheets/") && name.ends_with(".xml")) parts.push_back(name);
    // Sheet names.
    if (auto wb = zip->read("xl/workbook.xml", budget); wb && *wb)
      if (auto doc = parse_xml(**wb)) {
        std::vector<const xmlNode*> sheets;
        find_elements(xmlDocGetRootElement(doc->get()), "sheet", sheets);
        for (const xmlNode* s : sheets) unit.body += attribute(s, "name") + "\n";
      }
  }
  if (!zip->has(parts.front())) return fail(kNotOffice);
  for (const auto& part : parts) {
    auto text = part_text(*zip, part, budget);
    if (!text) return fail(text.error());
    unit.body += *text;
  }
  units.push_back(std::move(unit));
  return units;
}

}  // namespace tl::search
