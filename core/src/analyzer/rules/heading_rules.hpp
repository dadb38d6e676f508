// The heading rules: recognise the document's heading lines and judge each one (too deep,
// phrased as a question, decorated with emoji, not in sentence case) and all of them together
// (too many, a required heading missing, a forbidden heading). Also the pieces other rule
// families share: the Heading record, the emoji set and the position of document-level findings.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/category.hpp"
#include "analyzer/finding.hpp"

namespace quillmark {

class AnalysisContext;
class SuppressionMap;

struct Heading {
  std::string line_text;    // the line as written, without its terminator
  std::string lower_title;  // the title, lower-cased
  std::size_t line = 0;     // 1-based
  std::size_t column = 1;   // always 1
  std::size_t start = 0;    // offset of the line's first byte
  std::size_t length = 0;   // byte length of line_text
};

// The 28 characters that count as emoji in headings and list items.
inline constexpr std::array<char32_t, 28> EMOJI_CODE_POINTS = {
    0x26A0,  0x26A1,  0x2705,  0x2728,  0x2757,  0x2B50,  0x1F31F, 0x1F389, 0x1F3AF, 0x1F449,
    0x1F4A1, 0x1F4A5, 0x1F4C8, 0x1F4CC, 0x1F525, 0x1F600, 0x1F601, 0x1F602, 0x1F603, 0x1F604,
    0x1F605, 0x1F60A, 0x1F60D, 0x1F680, 0x1F914, 0x1F923, 0x1F929, 0x1F9E0,
};

bool is_emoji(char32_t c);

// Where document-level findings are reported: 0 for an empty text, else the first character
// offset outside every global suppressed range; none when every character is inside one.
std::optional<std::size_t> document_start_offset(std::string_view text, const SuppressionMap& suppression);

namespace rules {

// A finding placed at a heading's line, column 1, with the heading line as its snippet, over
// [heading.start, end); its message may quote `quoted`.
Finding finding_at_heading(const Heading& heading, std::size_t end, Category category, Severity severity,
                           Wording wording, TextRange quoted = TextRange{});
// Pushes finding_at_heading(...).
void report_at_heading(AnalysisContext& context, const Heading& heading, std::size_t end, Category category,
                       Severity severity, Wording wording, TextRange quoted = TextRange{});

// The heading block of the pass: records the headings while judging each one, then runs the
// three document-wide heading checks over that list.
void check_heading_rules(AnalysisContext& context);

// The four steps of check_heading_rules, in the order it runs them. check_headings returns the
// headings it recorded (outside the global suppressed ranges, in line order), which the other
// three read.
std::vector<Heading> check_headings(AnalysisContext& context);
void check_heading_count(AnalysisContext& context, const std::vector<Heading>& headings);
void check_required_headings(AnalysisContext& context, const std::vector<Heading>& headings);
void check_banned_headings(AnalysisContext& context, const std::vector<Heading>& headings);

}  // namespace rules
}  // namespace quillmark
