// The last rules of every analysis. The quote-style rule flags each typographic quotation mark
// when the configuration asks for straight quotes. The document statistics look at the sentence
// list as a whole and report at most three document-level findings: suspiciously uniform
// sentence lengths, a high share of passive sentences, and one two-word opening that starts too
// many sentences. The statistics compute in single precision, in a fixed order of operations,
// and print the single-precision values in fixed notation.
// Thread safety: the functions touch only the context they are given, or nothing at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analyzer/sentences.hpp"

namespace quillmark {

class AnalysisContext;
class SuppressionMap;

namespace rules {

void check_quote_style(AnalysisContext& context);

// Runs only for a sentence list of at least five sentences. When two openings both qualify
// as repeated, the one whose first sentence comes earliest in the document is reported.
void check_document_statistics(AnalysisContext& context);

// Word counts, in list order, of the sentences the uniform-length statistic measures: those
// whose start is not suppressed for tone, that are not headings (text beginning with "#"),
// and that have more than two words (runs of non-whitespace).
std::vector<std::size_t> sentence_word_counts(const std::vector<Sentence>& sentences,
                                              const SuppressionMap& suppression);

// `value` in fixed notation with `decimals` digits after the point, rounded from its exact
// binary value, an exact tie going to the even digit (62.5f with no decimals is "62").
std::string fixed_decimal(float value, int decimals);

}  // namespace rules
}  // namespace quillmark
