#include "analyzer/rules/heading_rules.hpp"

#include <string>
#include <unordered_set>
#include <utility>

#include "analyzer/analysis_context.hpp"
#include "analyzer/rules/markdown_lines.hpp"
#include "analyzer/rules/pattern_list.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

// Every per-heading finding, and those of the count and banned-heading checks, covers the
// heading's whole line.
void report_on_heading_line(AnalysisContext& context, const Heading& heading, Category category, Severity severity,
                            Wording wording, TextRange quoted = TextRange{}) {
  report_at_heading(context, heading, heading.start + heading.length, category, severity, std::move(wording), quoted);
}

std::string quoted(std::string_view prefix, std::string_view value, std::string_view suffix = "") {
  std::string out;
  out.reserve(prefix.size() + value.size() + suffix.size() + 2);
  out.append(prefix).append("`").append(value).append("`").append(suffix);
  return out;
}

// The wording of a message that quotes a heading's title: "<prefix>`title`".
FindingWording title_wording(std::string_view prefix, std::string_view suggestion) {
  return FindingWording{std::string(prefix) + "`", "`", suggestion, std::nullopt};
}

// The message quotes the heading line, trimmed.
Wording banned_heading_wording(const regex::Regex& pattern) {
  return std::make_shared<const FindingWording>(FindingWording{
      "Heading `", quoted("` matches disallowed pattern ", pattern.source(), "."), "Rename or remove the heading.",
      std::nullopt});
}

const FindingWording RHETORICAL = title_wording("Rhetorical heading detected: ", "Use a declarative heading.");
const FindingWording EMOJI = title_wording("Emoji found in heading: ", "Remove emoji from headings.");
const FindingWording SENTENCE_CASE =
    title_wording("Heading should be sentence case: ", "Lowercase the remaining words.");

bool has_emoji(std::string_view title) {
  for (std::size_t i = 0; i < title.size();) {
    const text::Decoded c = text::decode(title, i);
    if (is_emoji(c.cp)) return true;
    i += c.len;
  }
  return false;
}

// A word whose first character is upper-case and none of whose other characters is.
bool is_capitalised(std::string_view word) {
  const text::Decoded first = text::decode(word, 0);
  if (!text::is_uppercase(first.cp)) return false;
  for (std::size_t i = first.len; i < word.size();) {
    const text::Decoded c = text::decode(word, i);
    if (text::is_uppercase(c.cp)) return false;
    i += c.len;
  }
  return true;
}

// Two or more capitalised words among at least two; the first word counts like any other.
bool breaks_sentence_case(std::string_view title) {
  const std::vector<std::string_view> words = text::split_whitespace(title);
  if (words.size() < 2) return false;
  std::size_t capitalised = 0;
  for (std::string_view word : words) {
    if (is_capitalised(word) && ++capitalised >= 2) return true;
  }
  return false;
}

void check_depth(AnalysisContext& context, const Heading& heading, std::size_t level) {
  const auto& limit = context.profile.max_heading_depth;
  if (!limit || level <= *limit) return;
  if (context.suppression.is_suppressed(heading.start, Category::Structure)) return;
  report_on_heading_line(context, heading, Category::Structure, Severity::Hint,
                         own_wording("Heading depth " + std::to_string(level) + " exceeds limit " +
                                         std::to_string(*limit) + ".",
                                     "Flatten heading structure or use fewer levels."));
}

void check_rhetorical(AnalysisContext& context, const Heading& heading, std::string_view title) {
  if (!context.profile.forbid_rhetorical_headings || title.empty() || title.back() != '?') return;
  if (context.suppression.is_suppressed(heading.start, Category::Structure)) return;
  report_on_heading_line(context, heading, Category::Structure, Severity::Hint, fixed_wording(RHETORICAL),
                         context.range_of(title));
}

void check_emoji(AnalysisContext& context, const Heading& heading, std::string_view title) {
  if (!has_emoji(title)) return;
  if (context.suppression.is_suppressed(heading.start, Category::Formatting)) return;
  report_on_heading_line(context, heading, Category::Formatting, Severity::Hint, fixed_wording(EMOJI),
                         context.range_of(title));
}

void check_sentence_case(AnalysisContext& context, const Heading& heading, std::string_view title) {
  if (context.analyzer.config().heading_style != HeadingStyle::SentenceCase) return;
  if (!breaks_sentence_case(title)) return;
  if (context.suppression.is_suppressed(heading.start, Category::Formatting)) return;
  report_on_heading_line(context, heading, Category::Formatting, Severity::Hint, fixed_wording(SENTENCE_CASE),
                         context.range_of(title));
}

// Reports the headings that banned-heading pattern `id` matches, in order, up to where the
// pattern is stopped: it matches nothing after that.
void report_banned_headings(AnalysisContext& context, PatternId id, const std::vector<Heading>& headings) {
  Wording wording;  // the pattern's findings share it, made for the first
  for (const Heading& heading : headings) {
    // The pattern sees the line as written, "#" marks and indentation included.
    const regex::Subject line = context.subject.substr(heading.start, heading.length);
    const std::optional<bool> matched = context.pattern_matches(id, line);
    if (!matched) return;
    if (!*matched || context.suppression.is_suppressed(heading.start, Category::Structure)) continue;
    if (!wording) wording = banned_heading_wording(context.pattern(id));
    const TextRange quoted = context.range_of(text::trim(context.text.substr(heading.start, heading.length)));
    if (!context.push_pattern_finding(id, finding_at_heading(heading, heading.start + heading.length,
                                                             Category::Structure, Severity::Warning, wording, quoted))) {
      return;
    }
  }
}

}  // namespace

void check_heading_rules(AnalysisContext& context) {
  const std::vector<Heading> headings = check_headings(context);
  check_heading_count(context, headings);
  check_required_headings(context, headings);
  check_banned_headings(context, headings);
}

std::vector<Heading> check_headings(AnalysisContext& context) {
  std::vector<Heading> headings;
  for_each_line(context.lines, [&](const TextLine& line) {
    // Lines in suppressed regions (code blocks, front matter, off regions) are never headings.
    if (context.suppression.in_global_range(line.start)) return;
    const std::optional<HeadingLine> parsed = read_heading_line(line.content);
    if (!parsed || parsed->title.empty()) return;

    Heading heading;
    heading.line_text = std::string(line.content);
    heading.lower_title = text::to_lower(parsed->title);
    heading.line = line.index + 1;
    heading.column = 1;
    heading.start = line.start;
    heading.length = line.content.size();
    headings.push_back(std::move(heading));

    const Heading& recorded = headings.back();
    check_depth(context, recorded, parsed->level);
    check_rhetorical(context, recorded, parsed->title);
    check_emoji(context, recorded, parsed->title);
    check_sentence_case(context, recorded, parsed->title);
  });
  return headings;
}

void check_heading_count(AnalysisContext& context, const std::vector<Heading>& headings) {
  const auto& limit = context.profile.max_headings;
  if (!limit || headings.size() <= *limit) return;
  // The first heading beyond the limit carries the finding.
  const Heading& heading = headings[static_cast<std::size_t>(*limit)];
  if (context.suppression.is_suppressed(heading.start, Category::Structure)) return;
  report_on_heading_line(context, heading, Category::Structure, Severity::Warning,
                         own_wording("Document has " + std::to_string(headings.size()) + " headings; limit is " +
                                         std::to_string(*limit) + ".",
                                     "Consolidate sections or reduce heading depth."));
}

void check_required_headings(AnalysisContext& context, const std::vector<Heading>& headings) {
  const auto& required = context.profile.required_headings;
  if (required.empty()) return;
  std::unordered_set<std::string_view> titles;
  titles.reserve(headings.size());
  for (const Heading& heading : headings) titles.insert(heading.lower_title);

  // Every missing heading is reported at the same place; find it once, on the first miss.
  bool start_known = false;
  std::optional<std::size_t> start;
  // Each finding is paid for from the allowance the configured patterns share, so an entry
  // repeated millions of times cannot hold gigabytes of findings; a repeated entry shares the
  // wording of the one before it.
  std::optional<TextId> worded;
  Wording wording;
  for (const TextId id : required) {
    const std::string_view entry = context.profile.text(id);
    if (titles.count(entry) != 0) continue;
    if (!start_known) {
      start = document_start_offset(context.text, context.suppression);
      start_known = true;
    }
    if (!start || context.suppression.is_suppressed(*start, Category::Structure)) return;
    if (worded != id) {
      wording = own_wording(quoted("Required heading ", entry, " is missing."), "Add the required section heading.");
      worded = id;
    }
    if (!context.push_paid_finding(context.finding_at(Category::Structure, Severity::Warning, *start, *start, wording,
                                                      TextRange{}, TextRange{}))) {
      return;
    }
  }
}

void check_banned_headings(AnalysisContext& context, const std::vector<Heading>& headings) {
  // With no heading there is nothing to search, and no pattern is stopped.
  if (headings.empty()) return;
  PatternListSearch list(context);
  for (PatternId id : context.profile.banned_headings) {
    list.entry(id, [&] { report_banned_headings(context, id, headings); });
  }
}

Finding finding_at_heading(const Heading& heading, std::size_t end, Category category, Severity severity,
                           Wording wording, TextRange quoted) {
  Finding finding;
  finding.wording = std::move(wording);
  finding.quoted = quoted;
  finding.snippet_range = TextRange{heading.start, heading.start + heading.length};
  finding.line = heading.line;
  finding.column = 1;
  finding.start = heading.start;
  finding.end = end;
  finding.severity = severity;
  finding.category = category;
  return finding;
}

void report_at_heading(AnalysisContext& context, const Heading& heading, std::size_t end, Category category,
                       Severity severity, Wording wording, TextRange quoted) {
  context.push_finding(finding_at_heading(heading, end, category, severity, std::move(wording), quoted));
}

}  // namespace quillmark::rules
