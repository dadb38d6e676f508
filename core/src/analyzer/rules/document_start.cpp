// The emoji set and the position of document-level findings, shared by several rule families.
#include <algorithm>

#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/suppression.hpp"
#include "text/utf8.hpp"

namespace quillmark {

bool is_emoji(char32_t c) {
  return std::find(EMOJI_CODE_POINTS.begin(), EMOJI_CODE_POINTS.end(), c) != EMOJI_CODE_POINTS.end();
}

std::optional<std::size_t> document_start_offset(std::string_view text, const SuppressionMap& suppression) {
  if (text.empty()) return 0;
  for (std::size_t offset = 0; offset < text.size(); offset += text::decode(text, offset).len) {
    if (!suppression.in_global_range(offset)) return offset;
  }
  return std::nullopt;
}

}  // namespace quillmark
