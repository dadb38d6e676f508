// The sentence rules, which judge the document one sentence at a time: too many connectors in
// a sentence, over-long sentences, an introduction made of questions, questions that run on
// into lower-case text, a run of sentences with the same configured opening word, broad terms
// without specifics, and sentences that repeat earlier ones. They run in this order, after the
// phrase-list rules. Each takes the pass's context and appends its findings to it; all but the
// mid-sentence question walk the sentence list once, so their findings come in sentence order.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <array>
#include <string_view>

namespace quillmark {

class AnalysisContext;

namespace rules {

// Connectors counted by the connector-glut rule, each by plain substring search in the
// lower-cased sentence.
inline constexpr std::array<std::string_view, 12> CONNECTORS = {
    "however",   "furthermore", "moreover",    "nevertheless", "nonetheless", "consequently",
    "therefore", "thus",        "accordingly", "as a result",  "in addition", "at the same time",
};

// The piece of `s` from its first to just after its last alphanumeric character (ASCII letter
// or digit, or a Unicode Alphabetic or Numeric character); empty when there is none. A view
// into `s`, nothing allocated.
std::string_view trim_non_alphanumeric(std::string_view s);

void check_connectors(AnalysisContext& context);
void check_sentence_length(AnalysisContext& context);
void check_question_lead(AnalysisContext& context);
void check_mid_sentence_questions(AnalysisContext& context);
void check_cadence(AnalysisContext& context);
void check_broad_terms(AnalysisContext& context);
void check_repetition(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
