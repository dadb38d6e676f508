// The walk shared by every rule that reports phrase-list matches: the matches of one matcher
// that are not suppressed for the rule's category and stand on word boundaries.
// Thread safety: touches only the context it is given.
#pragma once

#include <string_view>

#include "analyzer/analysis_context.hpp"
#include "analyzer/category.hpp"
#include "analyzer/positions.hpp"
#include "match/phrase_matcher.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

// Calls `accept(match, text)` for each match of `matcher` that is not suppressed for `category`
// and passes the word-boundary test, in match order; `text` is the matched text trimmed of
// surrounding whitespace.
template <typename Accept>
void for_each_word_match(AnalysisContext& context, const match::PhraseMatcher& matcher, Category category,
                         Accept&& accept) {
  const std::string_view doc = context.text;
  for (const match::PhraseMatch& m : context.phrase_matches(matcher)) {
    if (context.suppression.is_suppressed(m.start, category)) continue;
    // A phrase that is not valid UTF-8 on its own could stop inside a character; such a match
    // is no match of a word.
    if (!text::is_char_boundary(doc, m.start) || !text::is_char_boundary(doc, m.end)) continue;
    if (!phrase_boundary_ok(doc, m.start, m.end)) continue;
    accept(m, text::trim(doc.substr(m.start, m.end - m.start)));
  }
}

}  // namespace quillmark::rules
