// Finding (one reported problem) and AnalysisReport (the result of one analysis).
// A finding is a compact record, so that a document with a finding every few bytes costs about
// what its diagnostics take when published: what the rule says (FindingWording) is shared by
// every finding that says the same thing, and the text a finding takes from the document (what
// its message quotes, its snippet) is kept as byte ranges of the analysed text, read back with
// that text. Only a message with values of its own (counts, limits) has a wording of its own.
// Thread safety: plain value types; a wording is immutable and may be shared between threads.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/category.hpp"

namespace quillmark {

// Bytes [start, end) of the analysed text.
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view of(std::string_view text) const { return text.substr(start, end - start); }
  bool operator==(const TextRange&) const = default;
};

// What a rule says of a finding, apart from the document text its message quotes: the message
// is `before`, the quoted text, then `after`.
struct FindingWording {
  std::string before;
  std::string after;
  std::optional<std::string_view> suggestion;  // a text of the program, never freed
  // A snippet that is not a range of the text ("Document-level analysis", lines joined).
  std::optional<std::string> snippet;
  bool operator==(const FindingWording&) const = default;
};

using Wording = std::shared_ptr<const FindingWording>;

// A wording that lives as long as the program (a rule's constant), shared without counting.
inline Wording fixed_wording(const FindingWording& constant) { return Wording(Wording(), &constant); }

// A wording made while the rules run, for one finding whose message has values of its own
// (counts, limits) or for the findings of one configured pattern; its message quotes nothing.
inline Wording own_wording(std::string message, std::optional<std::string_view> suggestion,
                           std::optional<std::string> snippet = std::nullopt) {
  return std::make_shared<const FindingWording>(
      FindingWording{std::move(message), std::string(), suggestion, std::move(snippet)});
}

struct Finding {
  Wording wording;
  TextRange quoted;         // the text the message quotes; empty when it quotes none
  TextRange snippet_range;  // the snippet, unless the wording has one
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based, in characters
  std::size_t start = 0;   // byte offset
  std::size_t end = 0;     // byte offset, exclusive
  Severity severity = Severity::Warning;
  Category category = Category::Puffery;

  // `text` is the text that was analysed.
  std::string message(std::string_view text) const;
  std::string_view snippet(std::string_view text) const;
  std::optional<std::string_view> suggestion() const { return wording->suggestion; }

  // The same wording (compared by content), ranges and place.
  bool operator==(const Finding& other) const;
};

// At most what a finding holds in a report and takes as a published diagnostic: its record
// (twice over, for the growth of the list that holds it), the diagnostic's fixed parts (with the widest positions, category names and separators), and its
// message and suggestion as JSON strings, escapes included (six bytes for a control character,
// two for a quotation mark or a backslash), for UTF-8 text as the server's always is. `text`
// is the text that was analysed.
std::size_t held_bytes(const Finding& finding, std::string_view text);
// The part of held_bytes that a wording fixes: all but the quoted text.
std::size_t held_bytes(const FindingWording& wording);
// The part of held_bytes for a quoted text.
std::size_t quoted_held_bytes(std::string_view quoted);

// The fixed parts of a published diagnostic, at most: the JSON around its five members, four
// positions of ten digits each, the longest category code and name, the source's name and the
// arrow before a suggestion.
inline constexpr std::size_t DIAGNOSTIC_FRAME_BYTES = 224;

struct AnalysisReport {
  std::vector<Finding> findings;              // in the order the rules pushed them
  std::string profile_name;
  std::size_t word_count = 0;
  std::map<Category, std::size_t> category_counts;  // only categories with findings
  // The configured patterns (their compiled texts) that spent their matching budget in this
  // analysis and so stopped matching, each once, in the analyzer's pattern order.
  std::vector<std::string> stopped_patterns;
};

}  // namespace quillmark
