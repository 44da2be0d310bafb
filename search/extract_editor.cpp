// Text of the three editor formats: a document's tree, a deck's text boxes
// slide by slide, a graph's title, labels and equations.
#include <libxml/HTMLparser.h>

#include <string_view>

#include "base/json.h"
#include "search/extract.h"

namespace tl::search {

namespace {

// The node types that end a line in the collected text. A type not listed here adds no break of
// its own, though the blocks inside it still do.
bool is_block(std::string_view type) {
  return type == "paragraph" || type == "heading" || type == "codeBlock" || type == "listItem" ||
         type == "taskItem" || type == "tableCell" || type == "tableHeader" || type == "blockquote";
}

// Inline nodes of a paragraph are joined as the student sees them (bold
// halves of a word stay one word); blocks end with a line break.
void collect_doc_text(const Json& node, std::string& out, int depth) {
  // Bounds the recursion: a node more than 200 levels below the starting one is dropped with its
  // text, and the caller is not told.
  if (!node.is_object() || depth > 200) return;
  auto type_it = node.find("type");
  std::string_view type;
  // A missing or non-string type stays empty, and such a node is still searched through its
  // content.
  if (type_it != node.end() && type_it->is_string()) type = type_it->get_ref<const std::string&>();
  if (type == "text") {
    if (auto t = node.find("text"); t != node.end() && t->is_string()) out += t->get_ref<const std::string&>();
    return;
  }
  if (type == "hardBreak") {
    out += '\n';
    return;
  }
  if (type == "image") {
    // An image has no text of its own, so its alt text and title are collected, each on a line of
    // its own.
    if (auto attrs = node.find("attrs"); attrs != node.end() && attrs->is_object())
      for (const char* key : {"alt", "title"})
        if (auto v = attrs->find(key); v != attrs->end() && v->is_string()) out += v->get_ref<const std::string&>() + "\n";
    return;
  }
  if (auto content = node.find("content"); content != node.end() && content->is_array())
    for (const Json& child : *content) collect_doc_text(child, out, depth + 1);
  // Looking at the last character keeps nested blocks from stacking breaks: a listItem around the
  // paragraph "milk" adds one break after "milk", not two. An empty paragraph at the very start
  // adds nothing.
  if (is_block(type) && !out.empty() && out.back() != '\n') out += '\n';
}

// Looks at top-level blocks only, so a heading inside a blockquote is not found. The search ends
// at the first heading even if that one is empty, and the title is then empty too.
std::string first_heading(const Json& doc) {
  auto content = doc.find("content");
  if (content == doc.end() || !content->is_array()) return {};
  for (const Json& block : *content) {
    if (!block.is_object() || block.value("type", "") != "heading") continue;
    std::string text;
    // collect_doc_text ends a heading with a line break, which a title must not carry, hence the
    // trimming that follows.
    collect_doc_text(block, text, 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  return {};
}

// Handles node and its following siblings and recurses into children, so a null start adds
// nothing. Breaks are added without looking at what precedes them: a p inside a div ends in two.
void html_text(xmlNode* node, std::string& out) {
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) out += reinterpret_cast<const char*>(node->content);
    } else if (node->type == XML_ELEMENT_NODE) {
      std::string_view name = reinterpret_cast<const char*>(node->name);
      // The content of these elements is code and not visible text, so the whole subtree is passed
      // over.
      if (name == "script" || name == "style") continue;
      if (name == "br") out += '\n';
      html_text(node->children, out);
      // The "h" prefix is meant for any heading level, h1 to h6, but also matches names such as hr
      // and header.
      if (name == "p" || name == "div" || name == "li" || name.starts_with("h")) out += '\n';
    }
  }
}

// A non-object, a missing key and a non-string value all give an empty string, so callers can read
// malformed files without checks of their own.
std::string string_at(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string html_fragment_text(std::string_view html) {
  if (html.empty()) return {};
  // The encoding is passed in because a fragment normally declares none, and the parser would
  // otherwise have to guess it.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc) return {};
  std::string out;
  html_text(xmlDocGetRootElement(doc), out);
  xmlFreeDoc(doc);
  return out;
}

// Doc and Graph files give one unit, whose title and body are charged to the budget at the end. A
// deck is charged slide by slide and returns from its own branch, so its text is not counted
// twice.
Result<std::vector<TextUnit>> extract_editor_file(FileKind kind, std::string_view bytes, Budget& budget) {
  // The last argument turns exceptions off; bad JSON comes back as a discarded value instead.
  Json file = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // The editors open such a file as a new one; there is nothing to find in it.
  if (file.is_discarded() || !file.is_object()) return fail("not a readable editor file");
  if (!json_depth_within(file)) return fail("nested too deeply");

  std::vector<TextUnit> units;
  if (kind == FileKind::Doc) {
    TextUnit unit;
    if (auto doc = file.find("doc"); doc != file.end()) {
      collect_doc_text(*doc, unit.body, 0);
      unit.title = first_heading(*doc);
    }
    units.push_back(std::move(unit));
  } else if (kind == FileKind::Deck) {
    auto slides = file.find("slides");
    // A deck without a slide array yields no units, which is not an error.
    if (slides == file.end() || !slides->is_array()) return units;
    int number = 0;
    for (const Json& slide : *slides) {
      // Counted before any check, so a malformed slide still uses up its number and later pages
      // keep their position in the array.
      ++number;
      if (budget.expired()) return fail(kTookTooLong);
      TextUnit unit;
      unit.page = number;
      if (auto elements = slide.is_object() ? slide.find("elements") : slide.end();
          slide.is_object() && elements != slide.end() && elements->is_array())
        for (const Json& element : *elements)
          if (string_at(element, "type") == "text") unit.body += html_fragment_text(string_at(element, "html")) + "\n";
      if (!budget.take(unit.body.size())) return fail(kTooMuchText);
      units.push_back(std::move(unit));
    }
    return units;
  } else {
    TextUnit unit;
    auto style = file.find("style");
    if (style != file.end() && style->is_object()) {
      unit.title = string_at(*style, "title");
      unit.body += string_at(*style, "xLabel") + "\n" + string_at(*style, "yLabel") + "\n";
    }
    // Series names and category labels: the first row and the first column.
    if (auto data = file.find("data"); data != file.end() && data->is_object())
      if (auto rows = data->find("rows"); rows != data->end() && rows->is_array())
        for (std::size_t r = 0; r < rows->size(); ++r) {
          const Json& row = (*rows)[r];
          if (!row.is_array()) continue;
          // With the rows ["Year", "Sales"], ["2023", 5] and ["2024", 7] this adds Year, Sales,
          // 2023 and 2024. Only strings are taken, so a label stored as a number is left out.
          for (std::size_t c = 0; c < row.size(); ++c)
            if ((r == 0 || c == 0) && row[c].is_string()) unit.body += row[c].get<std::string>() + "\n";
        }
    if (auto math = file.find("math"); math != file.end() && math->is_object())
      if (auto exprs = math->find("exprs"); exprs != math->end() && exprs->is_array())
        for (const Json& e : *exprs) unit.body += "y = " + string_at(e, "text") + "\n";
    units.push_back(std::move(unit));
  }
  std::size_t total = 0;
  for (const auto& u : units) total += u.body.size() + u.title.size();
  if (!budget.take(total)) return fail(kTooMuchText);
  return units;
}

}  // namespace tl::search
