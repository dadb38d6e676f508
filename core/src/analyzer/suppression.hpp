// SuppressionMap: where findings are not reported. Global byte ranges (off regions, ignore
// blocks naming no category, front matter, fenced code, inline code spans, web addresses),
// byte ranges per category (ignore blocks) and ignored 1-based lines (ignore-line directives).
// The lists keep insertion order while the map is built (later steps consult earlier global
// ranges); once complete, queries go through sorted, merged interval indexes so each test is
// O(log n). Thread safety: immutable after build_suppression_map.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analyzer/category.hpp"
#include "regex/regex.hpp"

namespace quillmark {

using ByteRange = std::pair<std::size_t, std::size_t>;  // [start, end)

// Sorted, merged half-open intervals with a membership test that costs a table lookup and a
// short walk: for each block of 256 bytes the table holds the first interval that ends
// inside or after it.
class IntervalIndex {
 public:
  IntervalIndex() = default;
  explicit IntervalIndex(std::vector<ByteRange> ranges);
  bool contains(std::size_t offset) const;
  bool empty() const { return merged_.empty(); }

 private:
  static constexpr std::size_t BLOCK_BITS = 8;
  std::vector<ByteRange> merged_;
  // Per block, up to the block of the last interval's end: the index of the first interval
  // whose end lies past the block's start. Merged intervals are at least a byte apart, so a
  // walk from there passes fewer than BLOCK intervals; in practice none or one.
  std::vector<std::size_t> first_ending_after_;
};

class SuppressionMap {
 public:
  // Insertion-ordered lists, as built.
  const std::vector<ByteRange>& global_ranges() const { return global_ranges_; }
  const std::array<std::optional<std::vector<ByteRange>>, CATEGORY_COUNT>& category_ranges() const {
    return category_ranges_;
  }
  const std::unordered_set<std::size_t>& ignored_lines() const { return ignored_lines_; }

  // True when `offset` lies inside a global range, or inside a range of `category`.
  bool is_suppressed(std::size_t offset, Category category) const;
  // True when `offset` lies inside a global range.
  bool in_global_range(std::size_t offset) const;
  // Asked for every finding; most texts ignore no line, which spares the hashing.
  bool is_line_ignored(std::size_t line) const { return !ignored_lines_.empty() && ignored_lines_.count(line) != 0; }

 private:
  friend SuppressionMap build_suppression_map(const regex::Subject& subject);
  void finish();  // builds the query indexes

  std::vector<ByteRange> global_ranges_;
  std::array<std::optional<std::vector<ByteRange>>, CATEGORY_COUNT> category_ranges_;
  std::unordered_set<std::size_t> ignored_lines_;
  IntervalIndex global_index_;
  std::array<IntervalIndex, CATEGORY_COUNT> category_index_;
};

// Every ignore directive of the text with its category list (capture group 1), exactly as the
// successive matches of inline_ignore_regex() give them, found in linear time.
void for_each_ignore_directive(const regex::Subject& text, const std::function<bool(const regex::Captures&)>& f);

SuppressionMap build_suppression_map(std::string_view text);
// The same over a text whose UTF-8 has been checked, so the directive and address searches do
// not check it again.
SuppressionMap build_suppression_map(const regex::Subject& subject);

}  // namespace quillmark
