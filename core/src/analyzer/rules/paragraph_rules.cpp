/*
 * Applies four per-paragraph count rules: exclamation marks, rule-of-three phrasing, em dashes and
 * bold spans. The exclamation rule builds its own paragraphs from runs of non-blank lines in
 * context.lines, while the other three walk context.paragraphs(). Each rule counts occurrences in
 * a paragraph and compares the count with a limit. Paragraph-wide findings are reported as hints
 * through the shared report_paragraph and count_message helpers. Rule-of-three instead reports
 * each match beyond the limit as a warning.
 */
#include "analyzer/rules/paragraph_rules.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/rules/markdown_lines.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

// The three UTF-8 bytes of U+2014, so em dashes are counted as a byte substring rather than as
// decoded characters.
constexpr std::string_view EM_DASH = "\u2014";

// Counts non-overlapping hits, because each search resumes after the end of the previous hit; for
// example, "aaaa" with "aa" gives 2.
std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// For example, ("Paragraph contains ", 5, " em dashes; limit is ", 2) yields "Paragraph contains 5
// em dashes; limit is 2.".
std::string count_message(std::string_view before, std::uint64_t count, std::string_view middle,
                          std::uint64_t limit) {
  std::string message(before);
  message.append(std::to_string(count)).append(middle).append(std::to_string(limit)).append(".");
  return message;
}

// A finding that covers a whole paragraph (its line feeds included), with the paragraph trimmed
// as its snippet.
void report_paragraph(AnalysisContext& context, const Paragraph& paragraph, Category category, std::string message,
                      std::string_view suggestion) {
  // The finding's range runs to the end of the untrimmed text, so it includes trailing line feeds,
  // while the snippet range is trimmed.
  context.report(category, Severity::Hint, paragraph.start, paragraph.start + paragraph.text.size(),
                 own_wording(std::move(message), suggestion), TextRange{},
                 context.range_of(text::trim(paragraph.text)));
}

const FindingWording RULE_OF_THREE{"Rule-of-three phrasing detected: `", "`",
                                   "Reduce to the single concrete item that matters.", std::nullopt};

}  // namespace

void check_exclamation_paragraphs(AnalysisContext& context) {
  const auto& setting = context.profile.max_exclamations_per_paragraph;
  // An unset setting and a setting of 0 both turn the rule off.
  if (!setting || *setting == 0) return;
  const std::uint64_t limit = *setting;
  const std::string_view doc = context.text;

  // The non-blank lines of a paragraph follow one another in the text, so the paragraph is the
  // stretch [start, end) of the document rather than a copy of its lines.
  std::size_t start = 0;
  std::size_t end = 0;
  // Judges the stretch [start, end), then sets end back to start, which marks that no run is open.
  auto flush = [&] {
    check_exclamations(context, ExclamationParagraph{doc.substr(start, end - start), start}, limit);
    end = start;
  };
  for_each_line(context.lines, [&](const TextLine& line) {
    // With no run open, a new run begins at this line. A blank line then flushes an empty stretch,
    // which check_exclamations skips as blank.
    if (end == start) start = end = line.start;
    if (text::is_blank(doc.substr(line.start, line.next - line.start))) {
      flush();
    } else {
      end = line.next;
    }
  });
  // Judges the final run when the text does not end with a blank line.
  if (end != start) flush();
}

void check_exclamations(AnalysisContext& context, const ExclamationParagraph& paragraph, std::uint64_t limit) {
  if (text::is_blank(paragraph.text)) return;
  if (context.suppression.is_suppressed(paragraph.start, Category::Tone)) return;
  // Only ASCII '!' is counted.
  const auto marks = static_cast<std::uint64_t>(std::count(paragraph.text.begin(), paragraph.text.end(), '!'));
  if (marks <= limit) return;

  // Placed at the first mark, over the whole paragraph.
  Finding finding = context.finding_at(
      Category::Tone, Severity::Hint, paragraph.start + paragraph.text.find('!'),
      paragraph.start + paragraph.text.size(),
      own_wording(count_message("Paragraph contains ", marks, " exclamation marks; limit is ", limit),
                  "Reduce promotional punctuation."),
      TextRange{}, context.range_of(text::trim(paragraph.text)));
  // finding_at was given the first mark's offset; only start is then moved back to the paragraph's
  // first byte.
  finding.start = paragraph.start;
  context.push_finding(std::move(finding));
}

void check_rule_of_three(AnalysisContext& context) {
  const std::uint64_t limit = context.analyzer.config().limits.rule_of_three_per_paragraph;
  const regex::Regex& pattern = context.analyzer.rule_of_three_regex();
  const std::string_view doc = context.text;
  for (const Paragraph& paragraph : context.paragraphs()) {
    if (context.suppression.is_suppressed(paragraph.start, Category::RuleOfThree)) continue;
    if (text::is_blank(paragraph.text)) continue;
    std::uint64_t count = 0;
    // Match offsets are relative to this piece, so paragraph.start is added to turn them into
    // document offsets.
    const regex::Subject piece = context.subject.substr(paragraph.start, paragraph.text.size());
    for_each_rule_of_three(pattern, piece, [&](const regex::Match& m) {
      const std::size_t a = paragraph.start + m.start;
      const std::size_t b = paragraph.start + m.end;
      if (context.suppression.is_suppressed(a, Category::RuleOfThree)) return true;
      // Only unsuppressed matches are counted. The first `limit` matches pass and every later one
      // is reported; with a limit of 1 and three matches, the second and third are reported.
      if (++count > limit) {
        const TextRange snippet = context.range_of(text::trim(doc.substr(a, b - a)));
        context.report(Category::RuleOfThree, Severity::Warning, a, b, fixed_wording(RULE_OF_THREE), snippet, snippet);
      }
      // Returning true keeps the iteration going after a match.
      return true;
    });
  }
}

void check_em_dashes(AnalysisContext& context) {
  const std::uint64_t limit = context.analyzer.config().limits.em_dashes_per_paragraph;
  for (const Paragraph& paragraph : context.paragraphs()) {
    if (context.suppression.is_suppressed(paragraph.start, Category::EmDash)) continue;
    if (text::is_blank(paragraph.text)) continue;
    const std::uint64_t dashes = count_occurrences(paragraph.text, EM_DASH);
    if (dashes <= limit) continue;
    report_paragraph(context, paragraph, Category::EmDash,
                     count_message("Paragraph contains ", dashes, " em dashes; limit is ", limit),
                     "Swap extra em dashes for commas or periods.");
  }
}

void check_bold_spans(AnalysisContext& context) {
  const std::uint64_t limit = context.analyzer.config().limits.bold_spans_per_paragraph;
  // Here a limit of 0 disables the rule, whereas in check_em_dashes a limit of 0 reports any
  // paragraph that has at least one dash.
  if (limit == 0) return;
  const regex::Regex& pattern = bold_span_regex();
  for (const Paragraph& paragraph : context.paragraphs()) {
    if (text::is_blank(paragraph.text)) continue;
    if (context.suppression.is_suppressed(paragraph.start, Category::Formatting)) continue;
    std::uint64_t spans = 0;
    pattern.for_each_match(context.subject.substr(paragraph.start, paragraph.text.size()), [&](const regex::Match& m) {
      // Suppression is also tested at each span's start, so suppressed spans do not count toward
      // the limit.
      if (!context.suppression.is_suppressed(paragraph.start + m.start, Category::Formatting)) ++spans;
      return true;
    });
    if (spans <= limit) continue;
    report_paragraph(context, paragraph, Category::Formatting,
                     count_message("Paragraph uses ", spans, " bold spans; limit is ", limit),
                     "Use bold sparingly or convert to plain labels.");
  }
}

}  // namespace quillmark::rules
