// The paragraph rules: too many exclamation marks, rule-of-three lists beyond a limit, too many
// em dashes and too many bold spans, each judged paragraph by paragraph. The exclamation rule
// builds its paragraphs from runs of non-blank lines; the other three cut the text at every
// empty line, whether its line endings are LF or CR LF (split_paragraphs). They run in the order declared here.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmark {

class AnalysisContext;

namespace rules {

// A run of non-blank lines as the exclamation rule sees it: the lines with their line feeds, a
// stretch of the document text, and the offset of its first line.
struct ExclamationParagraph {
  std::string_view text;
  std::size_t start = 0;
};

// Cuts the text into runs of non-blank lines and judges each with check_exclamations. Off
// unless the profile sets max_exclamations_per_paragraph to a value above 0.
void check_exclamation_paragraphs(AnalysisContext& context);
// Reports one paragraph that holds more than `limit` exclamation marks, positioned at its first
// exclamation mark.
void check_exclamations(AnalysisContext& context, const ExclamationParagraph& paragraph, std::uint64_t limit);

// Reports every rule-of-three list of a paragraph beyond the configured count.
void check_rule_of_three(AnalysisContext& context);
// Reports a paragraph with more em dashes (U+2014) than the configured count.
void check_em_dashes(AnalysisContext& context);
// Reports a paragraph with more bold spans than the configured count; a count of 0 is off.
void check_bold_spans(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
