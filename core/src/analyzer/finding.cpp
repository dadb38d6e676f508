/*
 * Builds a finding's message and snippet from its shared wording and byte ranges of the analysed
 * text, and bounds the bytes a finding holds as a JSON diagnostic; the wording's part and the
 * quoted text's part are separate, so a caller can price a wording once for a run of findings.
 */
#include "analyzer/finding.hpp"

namespace quillmark {

namespace {

std::size_t escaped_size(std::string_view text) {
  std::size_t size = text.size();
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      // A control byte is written as a six-byte escape, five more than itself; a quote or
      // backslash takes one more. Example: a quote, "b" and a newline give 3 + 1 + 5 = 9.
      size += 5;
    } else if (b == '"' || b == '\\') {
      size += 1;
    }
  }
  return size;
}

}  // namespace

std::string Finding::message(std::string_view text) const {
  std::string out;
  out.append(wording->before).append(quoted.of(text)).append(wording->after);
  return out;
}

std::string_view Finding::snippet(std::string_view text) const {
  // A wording's own snippet overrides the range.
  if (wording->snippet) return *wording->snippet;
  return snippet_range.of(text);
}

std::size_t held_bytes(const Finding& finding, std::string_view text) {
  return held_bytes(*finding.wording) + quoted_held_bytes(finding.quoted.of(text));
}

std::size_t held_bytes(const FindingWording& wording) {
  return 2 * sizeof(Finding) + DIAGNOSTIC_FRAME_BYTES + escaped_size(wording.before) + escaped_size(wording.after) +
         (wording.suggestion ? escaped_size(*wording.suggestion) : 0);
}

std::size_t quoted_held_bytes(std::string_view quoted) { return escaped_size(quoted); }

bool Finding::operator==(const Finding& other) const {
  // Wordings compare by content, so separately made but equal wordings match.
  return *wording == *other.wording && quoted == other.quoted && snippet_range == other.snippet_range &&
         line == other.line && column == other.column && start == other.start && end == other.end &&
         severity == other.severity && category == other.category;
}

}  // namespace quillmark
