#include "search/query.h"

#include <vector>

namespace tl::search {

namespace {

// ASCII letters and digits, and every byte of a multi-byte character; the
// index's tokenizer splits anything else further inside the quotes.
bool is_word_byte(unsigned char c) { return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

struct Term {
  std::vector<std::string> words;
  bool phrase = false;
};

}  // namespace

std::optional<std::string> to_match_expression(std::string_view text) {
  std::vector<Term> terms;
  bool in_phrase = false;
  Term phrase{{}, true};
  std::string word;
  auto end_word = [&] {
    if (word.empty()) return;
    if (in_phrase) phrase.words.push_back(std::move(word));
    else terms.push_back(Term{{std::move(word)}, false});
    word.clear();
  };
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      end_word();
      if (in_phrase && !phrase.words.empty()) terms.push_back(std::move(phrase));
      phrase = Term{{}, true};
      in_phrase = !in_phrase;
    } else if (is_word_byte(c)) {
      word += ch;
    } else {
      end_word();
    }
  }
  // The last word is still being typed unless a space or a closing quote
  // follows it; an unclosed phrase is still being typed too.
  bool typing = !word.empty();
  end_word();
  if (in_phrase && !phrase.words.empty()) terms.push_back(std::move(phrase));
  if (terms.empty()) return std::nullopt;

  std::string out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) out += ' ';
    out += '"';
    for (std::size_t w = 0; w < terms[i].words.size(); ++w) {
      if (w) out += ' ';
      out += terms[i].words[w];
    }
    out += '"';
    if (i + 1 == terms.size() && typing) out += " *";
  }
  return out;
}

}  // namespace tl::search
