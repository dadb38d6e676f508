// The list rules: too many items in one Markdown list, items whose text opens with an emoji,
// and lists with too many items that open with bold text. Each walks the document's lines by
// itself, in the order declared here.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class AnalysisContext;

namespace rules {

// A line that opens a list item for the list-length rule: after leading whitespace it begins
// with "- " or "* ", or with an ordered marker.
bool is_list_line(std::string_view line);

// The text of a list item after its marker; none for a line that is no item, or an ordered
// item with nothing after its number. A bullet with nothing after it gives an empty text.
std::optional<std::string_view> list_item_text(std::string_view line);

// Reports each list with more items than the profile's max_bullet_items; off when it is unset.
void check_list_length(AnalysisContext& context);
// Reports each item whose text begins with an emoji.
void check_emoji_bullets(AnalysisContext& context);

// The bold-lead rule's view of the list being read.
struct BoldLeadList {
  static constexpr std::size_t MAX_LINES = 8;

  bool open = false;
  std::size_t bold_count = 0;      // items of the list whose text begins with bold markup
  std::size_t start = 0;           // offset of the list's first line
  std::size_t end = 0;             // end of the list's latest item line
  std::vector<std::string> lines;  // the list's first item lines, at most MAX_LINES
};

// Reports the open list when it has at least `limit` bold-led items, then closes it.
void flush_bold_lead_list(AnalysisContext& context, BoldLeadList& list, std::uint64_t limit);
// Reports each list with at least bold_lead_bullets_per_list bold-led items; a limit of 0 is off.
void check_bold_lead_bullets(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
