#include "analyzer/suppression.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "analyzer/patterns.hpp"
#include "text/utf8.hpp"

namespace quillmark {
namespace {

constexpr std::string_view OFF_DIRECTIVE = "<!-- qzr:off -->";
constexpr std::string_view ON_DIRECTIVE = "<!-- qzr:on -->";
constexpr std::string_view IGNORE_LINE_DIRECTIVE = "<!-- qzr:ignore-line -->";
// Every ignore-line directive contains this, so lines without it skip the pattern.
constexpr std::string_view IGNORE_LINE_KEYWORD = "qzr:ignore-line";

// One line of the text: its content without the terminator, and the offsets of its first byte
// and of the byte after its terminator.
struct Line {
  std::string_view content;
  std::size_t start = 0;
  std::size_t next = 0;
};

// Lines split at line feeds; "\n" or "\r\n" is removed from the content; a final piece without
// a line feed is a line, an empty remainder after a final line feed is not.
Line line_at(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
  std::string_view content = text.substr(start, (feed == std::string_view::npos ? text.size() : feed) - start);
  if (feed != std::string_view::npos && !content.empty() && content.back() == '\r') content.remove_suffix(1);
  return Line{content, start, next};
}

template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    const Line line = line_at(text, start);
    if (!f(line)) return;
    start = line.next;
  }
}

// Off regions: an off directive up to the end of the next on directive, or to the end of text.
// Off directives inside a region are plain text.
void add_off_regions(std::string_view text, std::vector<ByteRange>& global) {
  std::size_t p = 0;
  while (p + OFF_DIRECTIVE.size() <= text.size()) {
    const std::size_t off = text.find(OFF_DIRECTIVE, p);
    if (off == std::string_view::npos) return;
    const std::size_t on = text.find(ON_DIRECTIVE, off + OFF_DIRECTIVE.size());
    if (on == std::string_view::npos) {
      global.emplace_back(off, text.size());
      return;
    }
    global.emplace_back(off, on + ON_DIRECTIVE.size());
    p = on + ON_DIRECTIVE.size();
  }
}

// The White_Space character at i, if any: its length, else 0.
std::size_t white_space_length(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  const text::Decoded d = text::decode(text, i);
  return text::is_white_space(d.cp) ? d.len : 0;
}

std::size_t skip_white_space(std::string_view text, std::size_t i) {
  while (const std::size_t len = white_space_length(text, i)) i += len;
  return i;
}

// A character of an ignore directive's category list: [a-z-,\s].
std::size_t list_char_length(std::string_view text, std::size_t i) {
  const char c = text[i];
  if ((c >= 'a' && c <= 'z') || c == '-' || c == ',') return 1;
  return white_space_length(text, i);
}

// The ignore directive that inline_ignore_regex() matches at the "<!--" at p, if any: the match
// and its capture group 1. The pattern is "<!--", whitespace, "qzr:ignore", whitespace, the
// list, whitespace and "-->", where the list's class takes whitespace and '-' but not '>'.
// So everything from after "qzr:ignore" up to the '>' is one run of list characters: the run
// must end at a '>' right after "--", and that '>' ends the match. Of the run before "--", the
// leading whitespace goes to the pattern's first whitespace and the rest to the list; when
// the run is all whitespace, the greedy whitespace gives the list back just its last
// character (so it needs two). The engine finds the same by backtracking, in quadratic time
// over a long run of whitespace.
std::optional<regex::Captures> ignore_directive_at(std::string_view text, std::size_t p) {
  constexpr std::string_view KEYWORD = "qzr:ignore";
  const std::size_t keyword = skip_white_space(text, p + 4);
  if (text.substr(keyword, KEYWORD.size()) != KEYWORD) return std::nullopt;
  const std::size_t run_start = keyword + KEYWORD.size();
  std::size_t run_end = run_start;
  while (run_end < text.size()) {
    const std::size_t len = list_char_length(text, run_end);
    if (len == 0) break;
    run_end += len;
  }
  if (run_end >= text.size() || text[run_end] != '>' || run_end < run_start + 2) return std::nullopt;
  const std::size_t close = run_end - 2;  // where "-->" starts
  if (text[close] != '-' || text[close + 1] != '-') return std::nullopt;
  const std::size_t list_start = skip_white_space(text, run_start);
  if (list_start == run_start) return std::nullopt;  // no whitespace after the keyword
  regex::Match list{list_start, close};
  if (list_start == close) {
    const std::size_t last = text::floor_char_boundary(text, close - 1);
    if (last == run_start) return std::nullopt;  // a single whitespace character
    list.start = last;
  }
  return regex::Captures{regex::Match{p, run_end + 1}, list};
}

}  // namespace

void for_each_ignore_directive(const regex::Subject& subject, const std::function<bool(const regex::Captures&)>& f) {
  // The pattern matches nothing in text that is not valid UTF-8.
  if (!subject.valid_utf8()) return;
  // A directive ends at the '>' after its list, and no '<' stands between its "<!--" and there,
  // so the next "<!--" after a failed one lies past everything looked at: the walk is linear.
  const std::string_view text = subject.text();
  for (std::size_t p = text.find("<!--"); p != std::string_view::npos;) {
    if (const std::optional<regex::Captures> directive = ignore_directive_at(text, p)) {
      if (!f(*directive)) return;
      p = text.find("<!--", (*directive)[0]->end);
    } else {
      p = text.find("<!--", p + 1);
    }
  }
}

namespace {

// Ignore blocks: from an ignore directive to the end of the first end-ignore directive after
// it (or the end of the text), for the categories it names, or globally when it names none.
void add_ignore_blocks(const regex::Subject& subject, std::vector<ByteRange>& global,
                       std::array<std::optional<std::vector<ByteRange>>, CATEGORY_COUNT>& per_category) {
  const std::string_view text = subject.text();
  // End-ignore directives cannot overlap one another (only their first byte is '<'), so the
  // first one at or after an offset is the first of this list that starts there or later.
  const std::vector<regex::Match> end_directives = end_ignore_regex().find_all(subject);
  auto next_end = end_directives.begin();

  for_each_ignore_directive(subject, [&](const regex::Captures& caps) {
    const regex::Match directive = *caps[0];
    while (next_end != end_directives.end() && next_end->start < directive.end) ++next_end;
    const std::size_t end = next_end == end_directives.end() ? text.size() : next_end->end;
    const ByteRange range{directive.start, end};

    bool named = false;
    if (caps.size() > 1 && caps[1]) {
      std::string_view list = text.substr(caps[1]->start, caps[1]->end - caps[1]->start);
      while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view piece = text::trim(list.substr(0, comma));
        if (!piece.empty()) {
          if (const auto category = category_from_name(piece)) {
            auto& ranges = per_category[static_cast<std::size_t>(*category)];
            if (!ranges) ranges.emplace();
            ranges->push_back(range);
            named = true;
          }
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    }
    if (!named) global.push_back(range);
    return true;
  });
}

// Lines carrying an ignore-line directive; a line that is nothing but the directive (blanks
// aside) also covers the line after it.
void add_ignored_lines(const regex::Subject& subject, std::unordered_set<std::size_t>& lines) {
  // Only a line holding the keyword can carry the directive, so the walk goes from one keyword
  // to the next, counting the line feeds it passes for the line numbers.
  const std::string_view text = subject.text();
  std::size_t number = 1;  // the number of the line that starts at `start`
  std::size_t start = 0;
  for (std::size_t hit = text.find(IGNORE_LINE_KEYWORD); hit != std::string_view::npos;) {
    const std::size_t feed_before = text.rfind('\n', hit);
    const std::size_t line_start = feed_before == std::string_view::npos ? 0 : feed_before + 1;
    number += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                  text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    start = line_start;
    const Line line = line_at(text, start);
    if (ignore_line_regex().is_match(subject.substr(line.start, line.content.size()))) {
      lines.insert(number);
      if (text::trim(line.content) == IGNORE_LINE_DIRECTIVE) lines.insert(number + 1);
    }
    hit = text.find(IGNORE_LINE_KEYWORD, line.next);
  }
}

// Front matter: a first line "---" up to and including the first later line "---" or "...".
void add_front_matter(std::string_view text, std::vector<ByteRange>& global) {
  bool first = true;
  for_each_line(text, [&](const Line& line) {
    const std::string_view trimmed = text::trim(line.content);
    if (first) {
      first = false;
      return trimmed == "---";
    }
    if (trimmed == "---" || trimmed == "...") {
      global.emplace_back(0, line.next);
      return false;
    }
    return true;
  });
}

bool is_fence_line(std::string_view content) {
  const std::string_view rest = text::trim_start(content);
  return rest.substr(0, 3) == "```" || rest.substr(0, 3) == "~~~";
}

// Fenced code: from an opening fence line to the end of the next fence line of either kind, or
// to the end of the text.
void add_fenced_code(std::string_view text, std::vector<ByteRange>& global) {
  bool inside = false;
  std::size_t opened_at = 0;
  for_each_line(text, [&](const Line& line) {
    if (is_fence_line(line.content)) {
      if (!inside) {
        opened_at = line.start;
      } else {
        global.emplace_back(opened_at, line.next);
      }
      inside = !inside;
    }
    return true;
  });
  if (inside) global.emplace_back(opened_at, text.size());
}

// Sorts ranges. Each step of the map adds its ranges in text order, so the list is a few sorted
// runs; merging those costs far less than sorting from scratch. Many runs are simply sorted.
void sort_ranges(std::vector<ByteRange>& ranges) {
  constexpr std::size_t MAX_RUNS = 16;
  std::vector<std::vector<ByteRange>::iterator> run_ends;
  for (auto end = ranges.begin(); end != ranges.end() && run_ends.size() <= MAX_RUNS;) {
    end = std::is_sorted_until(end, ranges.end());
    run_ends.push_back(end);
  }
  if (run_ends.size() > MAX_RUNS) {
    std::sort(ranges.begin(), ranges.end());
    return;
  }
  for (std::size_t k = 1; k < run_ends.size(); ++k) std::inplace_merge(ranges.begin(), run_ends[k - 1], run_ends[k]);
}

// The ranges sorted by start and merged where they overlap or touch; empty ranges dropped.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges) {
  std::erase_if(ranges, [](const ByteRange& r) { return r.first >= r.second; });
  sort_ranges(ranges);
  std::vector<ByteRange> merged;
  for (const ByteRange& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Inline code spans: a single backtick up to the next backtick on the same line. Backticks in
// earlier global ranges are passed over; a run of three backticks covers nothing.
void add_code_spans(std::string_view text, std::vector<ByteRange>& global) {
  // Spans added here end before the walk goes on, so only the earlier ranges can contain the
  // walk's position; the walk moves forward, and so does its place in their merged view.
  const std::vector<ByteRange> earlier = merge_ranges(global);
  auto covering = earlier.begin();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const void* tick = std::memchr(text.data() + i, '`', n - i);
    if (tick == nullptr) return;
    i = static_cast<std::size_t>(static_cast<const char*>(tick) - text.data());

    while (covering != earlier.end() && covering->second <= i) ++covering;
    if (covering != earlier.end() && covering->first <= i) {
      i = covering->second;  // every byte inside the range is passed over one by one
      continue;
    }
    if (i + 2 < n && text[i + 1] == '`' && text[i + 2] == '`') {
      i += 3;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && text[j] != '`' && text[j] != '\n') ++j;
    if (j < n && text[j] == '`') {
      global.emplace_back(i, j + 1);
      i = j + 1;
    } else {
      i += 1;
    }
  }
}

// Web addresses that do not start inside an earlier global range. Matches do not overlap, so
// the addresses added here never contain a later match's start.
void add_web_addresses(const regex::Subject& subject, std::vector<ByteRange>& global) {
  const IntervalIndex earlier(global);
  for_each_web_address(subject, [&](const regex::Match& m) {
    if (!earlier.contains(m.start)) global.emplace_back(m.start, m.end);
    return true;
  });
}

}  // namespace

IntervalIndex::IntervalIndex(std::vector<ByteRange> ranges) : merged_(merge_ranges(std::move(ranges))) {
  if (merged_.empty()) return;
  const std::size_t blocks = ((merged_.back().second - 1) >> BLOCK_BITS) + 1;
  first_ending_after_.reserve(blocks);
  std::size_t interval = 0;
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t block_start = block << BLOCK_BITS;
    while (merged_[interval].second <= block_start) ++interval;
    first_ending_after_.push_back(interval);
  }
}

bool IntervalIndex::contains(std::size_t offset) const {
  // Past the last interval's end (which also covers an empty index) nothing is contained.
  if (merged_.empty() || offset >= merged_.back().second) return false;
  // The first interval that ends after the offset is the only one that can hold it; the last
  // interval ends after it, so the walk stops inside the list.
  std::size_t interval = first_ending_after_[offset >> BLOCK_BITS];
  while (merged_[interval].second <= offset) ++interval;
  return merged_[interval].first <= offset;
}

bool SuppressionMap::in_global_range(std::size_t offset) const { return global_index_.contains(offset); }

bool SuppressionMap::is_suppressed(std::size_t offset, Category category) const {
  if (global_index_.contains(offset)) return true;
  return category_index_[static_cast<std::size_t>(category)].contains(offset);
}

void SuppressionMap::finish() {
  global_index_ = IntervalIndex(global_ranges_);
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    category_index_[c] = category_ranges_[c] ? IntervalIndex(*category_ranges_[c]) : IntervalIndex();
  }
}

SuppressionMap build_suppression_map(std::string_view text) { return build_suppression_map(regex::Subject(text)); }

SuppressionMap build_suppression_map(const regex::Subject& subject) {
  const std::string_view text = subject.text();
  SuppressionMap map;
  add_off_regions(text, map.global_ranges_);
  add_ignore_blocks(subject, map.global_ranges_, map.category_ranges_);
  add_ignored_lines(subject, map.ignored_lines_);
  add_front_matter(text, map.global_ranges_);
  add_fenced_code(text, map.global_ranges_);
  add_code_spans(text, map.global_ranges_);
  add_web_addresses(subject, map.global_ranges_);
  map.finish();
  return map;
}

}  // namespace quillmark
