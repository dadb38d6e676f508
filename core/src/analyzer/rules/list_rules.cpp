/*
 * Finds Markdown list items line by line and reports three things: runs of item lines longer than
 * the profile's max_bullet_items, items whose text opens with an emoji, and runs with at least
 * bold_lead_bullets_per_list items opening with "**" or "__". is_list_line and list_item_text
 * decide what counts as an item. Each check walks context.lines through for_each_line and keeps
 * its run state in locals or a BoldLeadList. A run is judged when a line ends it, and once more
 * after the walk for a run that reaches the document's end.
 */
#include "analyzer/rules/list_rules.hpp"

#include <algorithm>
#include <utility>

#include "analyzer/analysis_context.hpp"
#include "analyzer/positions.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/rules/markdown_lines.hpp"
#include "text/utf8.hpp"

namespace quillmark::rules {

namespace {

// The line that starts at `offset` (below the text's size): its text without the line feed
// (or carriage return and line feed) that ends it, and the offset of the next line.
std::pair<std::string_view, std::size_t> line_at(std::string_view text, std::size_t offset) {
  // With no line feed left, the rest of the text is the last line and the next offset is the
  // text's size, which ends the loop in lines_from.
  const std::size_t feed = text.find('\n', offset);
  if (feed == std::string_view::npos) return {text.substr(offset), text.size()};
  std::size_t length = feed - offset;
  // For "a\r\n" at offset 0: feed is 2, length goes from 2 to 1, giving "a" and next offset 3. The
  // length > 0 test keeps an empty line from reading the byte before `offset`.
  if (length > 0 && text[feed - 1] == '\r') --length;
  return {text.substr(offset, length), feed + 1};
}

// substr clamps to the size of s, so a shorter s compares unequal instead of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_bullet(std::string_view trimmed) { return starts_with(trimmed, "- ") || starts_with(trimmed, "* "); }

// The characters an ordered marker's leading run is made of.
bool is_marker_char(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U'.' || c == U')' || text::is_white_space(c);
}

template <typename Lines>
std::string join_lines(const Lines& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) joined.push_back('\n');
    joined.append(lines[i]);
  }
  return joined;
}

// `count` lines of the text from offset `from` on, terminators removed, joined with line feeds.
std::string lines_from(std::string_view text, std::size_t from, std::size_t count) {
  std::vector<std::string_view> lines;
  // Stops after `count` lines or at the end of the text, whichever comes first.
  for (std::size_t offset = from; offset < text.size() && lines.size() < count;) {
    const auto [line, next] = line_at(text, offset);
    lines.push_back(line);
    offset = next;
  }
  return join_lines(lines);
}

// Directive comments keep a bold-lead list open.
bool is_directive_line(std::string_view line) {
  const std::string_view trimmed = text::trim(line);
  return trimmed.size() >= 4 && starts_with(trimmed, "<!--") && ends_with(trimmed, "-->") &&
         trimmed.find("qzr:") != std::string_view::npos;
}

}  // namespace

bool is_list_line(std::string_view line) {
  const std::string_view trimmed = text::trim_start(line);
  return starts_with_bullet(trimmed) || is_ordered_list_marker(trimmed);
}

std::optional<std::string_view> list_item_text(std::string_view line) {
  const std::string_view trimmed = text::trim_start(line);
  // The bullet marker is two bytes; the spaces after it go too, so "- " alone gives an empty text.
  if (starts_with_bullet(trimmed)) return text::trim_start(trimmed.substr(2));
  if (!is_ordered_list_marker(trimmed)) return std::nullopt;
  std::size_t i = 0;
  while (i < trimmed.size()) {
    const text::Decoded d = text::decode(trimmed, i);
    if (!is_marker_char(d.cp)) break;
    i += d.len;
  }
  // A line made only of marker characters, such as "2. ", has no item text. For "3) Done" the loop
  // stops at 'D' and returns "Done".
  if (i == trimmed.size()) return std::nullopt;
  return trimmed.substr(i);
}

void check_list_length(AnalysisContext& context) {
  if (!context.profile.max_bullet_items) return;
  const std::uint64_t limit = *context.profile.max_bullet_items;
  const std::string_view doc = context.text;

  std::size_t count = 0;
  std::size_t first_start = 0;
  // The list's range runs to the end of its last counted item's line.
  std::size_t last_end = 0;
  auto report = [&](std::string snippet) {
    std::string message = "List contains " + std::to_string(count) + " items; limit is " + std::to_string(limit) + ".";
    context.report(Category::Structure, Severity::Hint, first_start, last_end,
                   own_wording(std::move(message), "Break long lists into sub-sections.", std::move(snippet)),
                   TextRange{}, TextRange{});
  };

  for_each_line(context.lines, [&](const TextLine& line) {
    if (is_list_line(line.content)) {
      // A suppressed item line is neither counted nor treated as the end of the list, so the run
      // goes on past it.
      if (context.suppression.is_suppressed(line.start, Category::Structure)) return;
      if (count == 0) first_start = line.start;
      ++count;
      last_end = line.start + line.content.size();
      return;
    }
    // The snippet's lines all lie between the list's first line and this one, so building it
    // reads each list once.
    if (count > limit) report(lines_from(doc, first_start, count));
    count = 0;
  });
  // A list that runs to the end of the document is reported with an empty snippet.
  if (count > limit) report(std::string());
}

void check_emoji_bullets(AnalysisContext& context) {
  for_each_line(context.lines, [&](const TextLine& line) {
    if (context.suppression.is_suppressed(line.start, Category::Formatting)) return;
    const std::optional<std::string_view> item = list_item_text(line.content);
    // An empty item text, as in "- ", has no first code point to test.
    if (!item || item->empty()) return;
    if (!is_emoji(text::decode(*item, 0).cp)) return;
    static const FindingWording EMOJI_BULLET{"Emoji-led bullet detected.", "",
                                             "Use plain text bullets to reduce stylized noise.", std::nullopt};
    const TextRange range{line.start, line.start + line.content.size()};
    context.report(Category::Formatting, Severity::Hint, range.start, range.end, fixed_wording(EMOJI_BULLET),
                   TextRange{}, range);
  });
}

void flush_bold_lead_list(AnalysisContext& context, BoldLeadList& list, std::uint64_t limit) {
  // Unlike the length rule, reaching the limit is enough. The std::max keeps the end from falling
  // before the start.
  if (list.open && list.bold_count >= limit && !context.suppression.is_suppressed(list.start, Category::Formatting)) {
    std::string message = "List uses " + std::to_string(list.bold_count) + " bold-led bullets; limit is " +
                          std::to_string(limit) + ".";
    context.report(Category::Formatting, Severity::Hint, list.start, std::max(list.end, list.start),
                   own_wording(std::move(message), "Use plain bullets or reduce bold lead-ins.", join_lines(list.lines)),
                   TextRange{}, TextRange{});
  }
  // The list is reset on every call, whether or not it was reported, which closes it and drops its
  // lines.
  list = BoldLeadList{};
}

void check_bold_lead_bullets(AnalysisContext& context) {
  const std::uint64_t limit = context.analyzer.config().limits.bold_lead_bullets_per_list;
  if (limit == 0) return;
  BoldLeadList list;
  for_each_line(context.lines, [&](const TextLine& line) {
    // Here a suppressed line closes and judges the open list, while the length rule only skips
    // such a line.
    if (context.suppression.is_suppressed(line.start, Category::Formatting)) {
      flush_bold_lead_list(context, list, limit);
      return;
    }
    // Directive lines neither close the list nor join it.
    if (is_directive_line(line.content)) return;
    const std::optional<std::string_view> item = list_item_text(line.content);
    if (text::trim_start(line.content).empty() || !item) {
      flush_bold_lead_list(context, list, limit);
      return;
    }
    if (!list.open) {
      list.open = true;
      list.start = line.start;
      list.lines.clear();
      list.bold_count = 0;
    }
    list.end = line.start + line.content.size();
    // Only the first MAX_LINES (8) lines go into the snippet; later lines still extend the end and
    // can still count.
    if (list.lines.size() < BoldLeadList::MAX_LINES) list.lines.emplace_back(line.content);
    // is_line_ignored takes the 1-based line number. An ignored line stays in the range and the
    // snippet, but its bold lead is not counted.
    if (context.suppression.is_line_ignored(line.index + 1)) return;
    if (starts_with(*item, "**") || starts_with(*item, "__")) ++list.bold_count;
  });
  flush_bold_lead_list(context, list, limit);
}

}  // namespace quillmark::rules
