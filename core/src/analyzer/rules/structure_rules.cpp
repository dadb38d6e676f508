#include "analyzer/rules/structure_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/rules/markdown_lines.hpp"
#include "analyzer/rules/pattern_list.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

bool is_backtick_fence(std::string_view line) { return text::trim_start(line).starts_with("```"); }

Heading make_heading(const TextLine& line, std::string_view title) {
  Heading heading;
  heading.line_text = std::string(line.content);
  heading.lower_title = text::to_lower(title);
  heading.line = line.index + 1;
  heading.column = 1;
  heading.start = line.start;
  heading.length = line.content.size();
  return heading;
}

// A document-level finding: an empty range at `offset`, with no snippet.
Finding finding_at_document_start(const AnalysisContext& context, std::size_t offset, Wording wording) {
  return context.finding_at(Category::Structure, Severity::Warning, offset, offset, std::move(wording), TextRange{},
                            TextRange{});
}

// A message that quotes a pattern's source, shared by the pattern's findings.
Wording with_source(std::string_view prefix, const regex::Regex& pattern, std::string_view suffix,
                    std::string_view suggestion) {
  std::string message;
  message.reserve(prefix.size() + pattern.source().size() + suffix.size());
  message.append(prefix).append(pattern.source()).append(suffix);
  return own_wording(std::move(message), suggestion);
}

const FindingWording TRIAD{"Slop template triad detected (summary/conclusion/future development).", "",
                           "Merge sections or remove boilerplate headings.", std::nullopt};

// The sentences that count for a section: those starting in [from, to), outside suppressed
// places and backtick code blocks, that are not bullet items.
std::size_t count_section_sentences(const AnalysisContext& context, const IntervalIndex& code_regions,
                                    std::size_t from, std::size_t to) {
  const std::vector<Sentence>& sentences = context.sentences;
  auto it = std::lower_bound(sentences.begin(), sentences.end(), from,
                             [](const Sentence& sentence, std::size_t offset) { return sentence.start < offset; });
  std::size_t count = 0;
  for (; it != sentences.end() && it->start < to; ++it) {
    if (context.suppression.is_suppressed(it->start, Category::Structure)) continue;
    if (it->text.front() == '*' || it->text.front() == '-') continue;
    if (code_regions.contains(it->start)) continue;
    ++count;
  }
  return count;
}

}  // namespace

std::optional<std::size_t> DocumentStart::offset() {
  if (!known_) {
    offset_ = document_start_offset(context_.text, context_.suppression);
    known_ = true;
  }
  return offset_;
}

void check_structure_rules(AnalysisContext& context) {
  DocumentStart document_start(context);
  check_thin_sections(context);
  check_boilerplate_triad(context);
  check_code_blocks(context, document_start);
  check_required_patterns(context, document_start);
  check_forbidden_patterns(context);
}

void check_thin_sections(AnalysisContext& context) {
  const auto& setting = context.profile.min_sentences_per_section;
  if (!setting || *setting == 0) return;
  const std::uint64_t minimum = *setting;
  const std::string_view text = context.text;

  // One walk collects the headings (with where each one's body begins) and the closed backtick
  // code blocks; an unclosed block covers nothing here.
  std::vector<Heading> headings;
  std::vector<std::size_t> body_starts;
  std::vector<ByteRange> code_blocks;
  constexpr std::size_t NO_FENCE = static_cast<std::size_t>(-1);
  std::size_t open_fence = NO_FENCE;  // start of the open block's fence line
  for_each_line(context.lines, [&](const TextLine& line) {
    const std::optional<HeadingLine> parsed = read_heading_line(line.content);
    if (parsed && !parsed->title.empty() && !context.suppression.is_suppressed(line.start, Category::Structure)) {
      headings.push_back(make_heading(line, parsed->title));
      body_starts.push_back(line.next);
    }
    if (is_backtick_fence(line.content)) {
      if (open_fence != NO_FENCE) {
        code_blocks.emplace_back(open_fence, line.next);
        open_fence = NO_FENCE;
      } else {
        open_fence = line.start;
      }
    }
  });
  const IntervalIndex code_regions(std::move(code_blocks));

  for (std::size_t i = 0; i < headings.size(); ++i) {
    const std::size_t from = body_starts[i];
    const std::size_t to = i + 1 < headings.size() ? headings[i + 1].start : text.size();
    // A heading directly followed by the next heading, or ending the text, has no body to judge.
    if (from >= to) continue;
    const std::size_t count = count_section_sentences(context, code_regions, from, to);
    if (count >= minimum) continue;
    const Heading& heading = headings[i];
    report_at_heading(context, heading, to, Category::Structure, Severity::Hint,
                      own_wording("Section `" + heading.lower_title + "` is thin: " + std::to_string(count) +
                                      " sentences; minimum " + std::to_string(minimum) + ".",
                                  "Add concrete details, examples, or merge with adjacent sections."));
  }
}

void check_boilerplate_triad(AnalysisContext& context) {
  if (!context.profile.enable_triad_slop) return;
  std::optional<Heading> first;
  std::size_t kept = 0;
  for_each_line(context.lines, [&](const TextLine& line) {
    if (kept >= 2) return;
    const std::optional<HeadingLine> parsed = read_heading_line(line.content);
    if (!parsed) return;
    const std::string lower_title = text::to_lower(parsed->title);
    if (std::find(TRIAD_TITLES.begin(), TRIAD_TITLES.end(), lower_title) == TRIAD_TITLES.end()) return;
    if (context.suppression.is_suppressed(line.start, Category::Structure)) return;
    if (context.suppression.is_line_ignored(line.index + 1)) return;
    if (!first) first = make_heading(line, parsed->title);
    ++kept;
  });
  if (kept < 2) return;
  report_at_heading(context, *first, first->start + first->length, Category::Structure, Severity::Warning,
                    fixed_wording(TRIAD));
}

void check_code_blocks(AnalysisContext& context, DocumentStart& document_start) {
  const auto& setting = context.profile.min_code_blocks;
  if (!setting || *setting == 0) return;
  const std::uint64_t minimum = *setting;
  // Every backtick fence line counts, opening and closing alike, suppressed or not.
  std::uint64_t fences = 0;
  for_each_line(context.lines, [&](const TextLine& line) {
    if (is_backtick_fence(line.content)) ++fences;
  });
  if (fences >= minimum) return;
  const std::optional<std::size_t> start = document_start.offset();
  if (!start || context.suppression.is_suppressed(*start, Category::Structure)) return;
  context.push_finding(finding_at_document_start(
      context, *start,
      own_wording("Document has " + std::to_string(fences) + " code block fences; minimum is " +
                      std::to_string(minimum) + ".",
                  "Add runnable examples or configuration snippets.")));
}

void check_required_patterns(AnalysisContext& context, DocumentStart& document_start) {
  const auto& patterns = context.profile.required_patterns;
  if (patterns.empty()) return;
  const std::optional<std::size_t> start = document_start.offset();
  if (!start || context.suppression.is_suppressed(*start, Category::Structure)) return;
  if (context.suppression.is_line_ignored(context.lines.line_of(*start))) return;
  PatternListSearch list(context);
  for (PatternId id : patterns) {
    list.entry(id, [&] {
      // Suppressed regions count: a required pattern may be satisfied anywhere in the text. A
      // pattern that was stopped before it could tell is not reported as missing.
      if (context.pattern_matches(id, context.subject).value_or(true)) return;
      context.push_pattern_finding(
          id, finding_at_document_start(context, *start,
                                        with_source("Required pattern `", context.pattern(id), "` not found.",
                                                    "Add the missing section or reference.")));
    });
  }
}

void check_forbidden_patterns(AnalysisContext& context) {
  const std::string_view text = context.text;
  PatternListSearch list(context);
  for (PatternId id : context.profile.forbidden_patterns) {
    list.entry(id, [&] {
      Wording wording;  // the pattern's findings share it, made for the first
      // The iteration steps past empty matches one character at a time, so a pattern that
      // matches the empty string yields at most one finding per character boundary.
      context.for_each_pattern_match(id, context.subject, [&](const regex::Match& m) {
        if (context.suppression.is_suppressed(m.start, Category::Structure)) return true;
        if (!wording) {
          wording = with_source("Forbidden pattern `", context.pattern(id), "` detected.",
                                "Remove or rewrite the offending section.");
        }
        return context.push_pattern_finding(
            id, context.finding_at(Category::Structure, Severity::Warning, m.start, m.end, wording, TextRange{},
                                   context.range_of(text::trim(text.substr(m.start, m.end - m.start)))));
      });
    });
  }
}

}  // namespace quillmark::rules
