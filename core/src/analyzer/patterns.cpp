#include "analyzer/patterns.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark {
namespace {

// Compiles a built-in pattern; these texts are fixed, so a failure is a broken build and stops
// the process with the pattern's own message.
regex::Regex compile_builtin(std::string_view pattern, const char* failure) {
  auto compiled = regex::Regex::compile(pattern);
  if (!compiled) fatal(failure);
  return std::move(compiled).value();
}

constexpr std::string_view INLINE_IGNORE_PATTERN = R"re(<!--\s*qzr:ignore\s+([a-z-,\s]+)\s*-->)re";
constexpr std::string_view END_IGNORE_PATTERN = R"re(<!--\s*qzr:end-ignore\s*-->)re";
constexpr std::string_view IGNORE_LINE_PATTERN = R"re(<!--\s*qzr:ignore-line\s*-->)re";
constexpr std::string_view URL_PATTERN = R"re((?i)\bhttps?://[^\s<>()]+|\bwww\.[^\s<>()]+)re";
constexpr std::string_view QUESTION_PATTERN = R"re(\?\s+[a-z])re";
constexpr std::string_view PERCENT_PATTERN = R"re((?i)\b\d{2,}%)re";
constexpr std::string_view BOLD_SPAN_PATTERN = R"re((?s)(\*\*[^*]+\*\*|__[^_]+__))re";
// The verbose patterns keep their layout byte for byte: every line is a separate literal, so
// the indentation and the final line of spaces stay visible.
constexpr std::string_view CITATION_PATTERN =
    R"re((?ix))re" "\n"
    R"re(        \[[0-9]{1,3}\] |)re" "\n"
    R"re(        \[[^\]]+\]\([^)]+\) |)re" "\n"
    R"re(        \([A-Z][A-Za-z]+(?:\s+et\ al\.)?,?\s+\d{4}\) |)re" "\n"
    R"re(        \bdoi:\S+ |)re" "\n"
    R"re(        \bhttps?://\S+ |)re" "\n"
    R"re(        \bwww\.\S+)re" "\n"
    R"re(    )re";
constexpr std::string_view PERCENT_CONTEXT_PATTERN =
    R"re((?ix))re" "\n"
    R"re(        \b\d{2,}%\s+)re" "\n"
    R"re(        (?:)re" "\n"
    R"re(            of\b |)re" "\n"
    R"re(            (?:test\s+)?coverage\b |)re" "\n"
    R"re(            uptime\b |)re" "\n"
    R"re(            availability\b |)re" "\n"
    R"re(            requests?\b |)re" "\n"
    R"re(            traffic\b |)re" "\n"
    R"re(            samples?\b |)re" "\n"
    R"re(            pass(?:\s+rate)?\b |)re" "\n"
    R"re(            success(?:\s+rate)?\b |)re" "\n"
    R"re(            failure(?:\s+rate)?\b |)re" "\n"
    R"re(            errors?\b)re" "\n"
    R"re(        ))re" "\n"
    R"re(    )re";
constexpr std::string_view PASSIVE_VOICE_PATTERN =
    R"re((?ix))re" "\n"
    R"re(        \b(?:is|are|was|were|be|been|being)\s+)re" "\n"
    R"re(        (?:)re" "\n"
    R"re(            \w+ed\b |           # Regular past participles (created, handled))re" "\n"
    R"re(            \w+en\b |           # Irregular (written, taken, given))re" "\n"
    R"re(            made\b | done\b | said\b | seen\b | known\b | shown\b |)re" "\n"
    R"re(            built\b | sent\b | left\b | found\b | told\b | thought\b |)re" "\n"
    R"re(            used\b | called\b | considered\b | designed\b | intended\b)re" "\n"
    R"re(        ))re" "\n"
    R"re(        )re";
constexpr std::string_view SPECIFICITY_PATTERN =
    R"re((?x))re" "\n"
    R"re(        # Semantic versions and simple versions)re" "\n"
    R"re(        \bv\d+(?:\.\d+)*\b |                   # v1, v2, v1.0, v1.2.3)re" "\n"
    R"re(        \b\d+\.\d+(?:\.\d+)+\b |               # 1.2.3 (at least 2 dots))re" "\n"
    R"re(        )re" "\n"
    R"re(        # Issue/ticket references)re" "\n"
    R"re(        \#\d{2,}\b |                           # GitHub issues (#123))re" "\n"
    R"re(        \b[A-Z]{2,}-\d+\b |                    # Jira tickets (PROJ-123))re" "\n"
    R"re(        )re" "\n"
    R"re(        # Code identifiers (case-sensitive))re" "\n"
    R"re(        \b[a-z]{2,}[A-Z][A-Za-z0-9]{2,}\b |    # camelCase)re" "\n"
    R"re(        \b[a-z]{2,}_[a-z0-9_]{2,}\b |          # snake_case)re" "\n"
    R"re(        \b[A-Z]{2}[A-Z0-9_]{2,}\b |            # CONSTANTS (min 4 uppercase))re" "\n"
    R"re(        )re" "\n"
    R"re(        # File paths with slash)re" "\n"
    R"re(        /[\w./-]+ |)re" "\n"
    R"re(        )re" "\n"
    R"re(        # URLs)re" "\n"
    R"re(        https?://\S+ |)re" "\n"
    R"re(        www\.\S+ |)re" "\n"
    R"re(        )re" "\n"
    R"re(        # Figure/Table/Listing references (case insensitive))re" "\n"
    R"re(        (?i)\b(?:Figure|Fig|Table|Tbl|Listing|Example|Appendix)\s+\d+(?-i) |)re" "\n"
    R"re(        )re" "\n"
    R"re(        # Technical references)re" "\n"
    R"re(        (?i)\b(?:RFC|ISO|IEEE)\s*\d+(?-i) |)re" "\n"
    R"re(        \bport\s+\d{2,5}\b |)re" "\n"
    R"re(        \$[A-Z][A-Z0-9_]+ |)re" "\n"
    R"re(        )re" "\n"
    R"re(        # Function/method calls)re" "\n"
    R"re(        \b[a-zA-Z_]\w*\(\) |)re" "\n"
    R"re(        \b\w+::\w+ |)re" "\n"
    R"re(        )re" "\n"
    R"re(        # Quantities with units (case insensitive for units))re" "\n"
    R"re(        \b\d+\s*(?i)(?:ms|sec|min|hours?|KB|MB|GB|TB|bytes?)(?-i)\b |)re" "\n"
    R"re(        \b\d{2,}%\s+of\b)re" "\n"
    R"re(    )re";

}  // namespace

const regex::Regex& inline_ignore_regex() {
  static const regex::Regex compiled = compile_builtin(INLINE_IGNORE_PATTERN, "valid inline ignore regex");
  return compiled;
}

const regex::Regex& end_ignore_regex() {
  static const regex::Regex compiled = compile_builtin(END_IGNORE_PATTERN, "valid end ignore regex");
  return compiled;
}

const regex::Regex& ignore_line_regex() {
  static const regex::Regex compiled = compile_builtin(IGNORE_LINE_PATTERN, "valid ignore line regex");
  return compiled;
}

const regex::Regex& url_regex() {
  static const regex::Regex compiled = compile_builtin(URL_PATTERN, "valid url regex");
  return compiled;
}

namespace {

// Where, left to right, url_regex() can start matching: "http", an optional 's' and "://", or
// "www.", without regard to case. "http" has no other case forms, but the 's' may also be
// U+017F LATIN SMALL LETTER LONG S (two bytes), so "://" stands 4 to 6 bytes into a match.
// Each marker is searched for once and kept until the walk passes it, so the walk is linear.
class WebAddressStarts {
 public:
  explicit WebAddressStarts(std::string_view text)
      : text_(text), scheme_(text.find("://", MIN_SCHEME)), www_(find_www(0)) {}

  // The earliest offset at or after `from` at which a match can start, or npos. `from` must
  // not decrease from one call to the next.
  std::size_t next(std::size_t from) {
    if (scheme_ != npos && scheme_ < from + MIN_SCHEME) scheme_ = text_.find("://", from + MIN_SCHEME);
    if (www_ != npos && www_ < from) www_ = find_www(from);
    std::size_t start = www_;
    if (scheme_ != npos) start = std::min(start, scheme_ >= from + MAX_SCHEME ? scheme_ - MAX_SCHEME : from);
    return start == npos ? npos : text::floor_char_boundary(text_, start);
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;
  static constexpr std::size_t MIN_SCHEME = 4;  // "http"
  static constexpr std::size_t MAX_SCHEME = 6;  // "http" and a long s

  std::size_t find_www(std::size_t from) const {
    for (std::size_t dot = text_.find('.', from + 3); dot != npos; dot = text_.find('.', dot + 1)) {
      auto is_w = [](char c) { return c == 'w' || c == 'W'; };
      if (is_w(text_[dot - 3]) && is_w(text_[dot - 2]) && is_w(text_[dot - 1])) return dot - 3;
    }
    return npos;
  }

  std::string_view text_;
  std::size_t scheme_;  // the first "://" at or after the last from + MIN_SCHEME
  std::size_t www_;     // the first "www." at or after the last from
};

}  // namespace

void for_each_web_address(const regex::Subject& text, const std::function<bool(const regex::Match&)>& f) {
  // A search from an offset checks the UTF-8 only from there on, while an iteration checks the
  // whole text first: text not known to be valid takes the plain iteration.
  if (!text.valid_utf8()) {
    url_regex().for_each_match(text, f);
    return;
  }
  // No match starts before the next possible start, so searching from there finds the match a
  // search from `from` would. Matches are never empty, so each search begins where the last
  // match ended, as in for_each_match.
  WebAddressStarts starts(text.text());
  std::size_t from = 0;
  while (true) {
    const std::size_t start = starts.next(from);
    if (start == std::string_view::npos) return;
    const std::optional<regex::Match> m = url_regex().find(text, start);
    if (!m || !f(*m)) return;
    from = m->end;
  }
}

const regex::Regex& question_regex() {
  static const regex::Regex compiled = compile_builtin(QUESTION_PATTERN, "valid question regex");
  return compiled;
}

const regex::Regex& percent_regex() {
  static const regex::Regex compiled = compile_builtin(PERCENT_PATTERN, "valid percent regex");
  return compiled;
}

void for_each_percentage(const regex::Subject& text, const std::function<bool(const regex::Match&)>& f) {
  // As for web addresses: text not known to be valid takes the plain iteration.
  if (!text.valid_utf8()) {
    percent_regex().for_each_match(text, f);
    return;
  }
  // A match is a word boundary, two or more decimal digits and a '%'. With no '%' between
  // `from` and the next '%', a match that starts in between ends at that '%', and its digits
  // fill the stretch before it: ASCII digits, or non-ASCII bytes for the other scripts'
  // digits. So the search from the start of that stretch, in the text cut after the '%', finds
  // the match a search from `from` would find there; the cut changes nothing, as the pattern
  // looks no further than its '%'. Matches are never empty, so the next search begins where
  // the last match (or the '%') ended, as in for_each_match.
  auto may_be_digit = [](char c) { return (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80; };
  const std::string_view s = text.text();
  std::size_t from = 0;
  while (from < s.size()) {
    const void* hit = std::memchr(s.data() + from, '%', s.size() - from);
    if (hit == nullptr) return;
    const auto percent = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    std::size_t digits = percent;
    while (digits > from && may_be_digit(s[digits - 1])) --digits;
    from = percent + 1;
    if (percent - digits < 2) continue;  // two digits take at least two bytes
    const std::optional<regex::Match> m = percent_regex().find(text.substr(0, percent + 1), digits);
    if (m && !f(*m)) return;
  }
}

const regex::Regex& bold_span_regex() {
  static const regex::Regex compiled = compile_builtin(BOLD_SPAN_PATTERN, "valid bold span regex");
  return compiled;
}

const regex::Regex& citation_regex() {
  static const regex::Regex compiled = compile_builtin(CITATION_PATTERN, "valid citation regex");
  return compiled;
}

const regex::Regex& percent_context_regex() {
  static const regex::Regex compiled = compile_builtin(PERCENT_CONTEXT_PATTERN, "valid percent context regex");
  return compiled;
}

const regex::Regex& passive_voice_regex() {
  static const regex::Regex compiled = compile_builtin(PASSIVE_VOICE_PATTERN, "valid passive voice regex");
  return compiled;
}

const regex::Regex& specificity_regex() {
  static const regex::Regex compiled = compile_builtin(SPECIFICITY_PATTERN, "valid specificity regex");
  return compiled;
}

bool may_be_specific(const regex::Subject& subject) {
  if (!subject.valid_utf8()) return true;
  const std::string_view text = subject.text();
  auto is_ascii_letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
  auto folds_to = [](char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode(text, i);
    const char32_t c = d.cp;
    // \d is any Unicode decimal digit; is_numeric also takes the other numbers, which only
    // lets a few more sentences through to the pattern.
    if (text::is_numeric(c) || c == U'_' || c == U'/') return true;
    if (c >= U'A' && c <= U'Z' && is_ascii_letter(previous)) return true;  // camelCase, CONSTANTS
    if ((c == U')' && previous == U'(') || (c == U':' && previous == U':')) return true;
    const bool after_www =
        i >= 3 && folds_to(text[i - 3], 'w') && folds_to(text[i - 2], 'w') && folds_to(text[i - 1], 'w');
    if (c == U'.' && after_www) return true;
    previous = c;
    i += d.len;
  }
  return false;
}

bool surely_specific(const regex::Subject& subject) {
  if (!subject.valid_utf8()) return false;
  const std::string_view text = subject.text();
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // "/[\w./-]+", with an ASCII character after the slash.
    if (text[i] == '/' && (is_word(text[i + 1]) || text[i + 1] == '.' || text[i + 1] == '/' || text[i + 1] == '-')) {
      return true;
    }
    // "\b[a-zA-Z_]\w*\(\)": the ASCII word before "()" must start after a character that is
    // not a word character (an ASCII one: any other might be a letter) and not with a digit.
    if (text[i] == '(' && text[i + 1] == ')' && i > 0 && is_word(text[i - 1])) {
      std::size_t start = i;
      while (start > 0 && is_word(text[start - 1])) --start;
      const bool after_non_word = start == 0 || static_cast<unsigned char>(text[start - 1]) < 0x80;
      if (after_non_word && (text[start] < '0' || text[start] > '9')) return true;
    }
  }
  return false;
}

const std::string_view RULE_OF_THREE_PATTERN = R"re((?i)\b[\w-]+,\s+[\w-]+,\s+(?:and|&)\s+[\w-]+)re";
const std::string_view EXAGGERATED_RANGE_PATTERN = R"re((?i)from [^\n,.;]+ to [^\n,.;]+ to [^\n,.;]+)re";

namespace {

// The characters the rule-of-three pattern can put in its items ([\w-]) and between them (\s),
// taken broadly: every non-ASCII byte counts as both, so only ASCII needs exact classes.
bool may_be_item_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool may_be_space_byte(char c) {
  return text::is_ascii_white_space(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

// The last-item part of a match that starts at the comma at `comma`: whitespace, "and" (any
// case) or "&", whitespace. The offset just after "and" or "&", or npos.
std::size_t after_conjunction(std::string_view text, std::size_t comma) {
  std::size_t i = comma + 1;
  while (i < text.size() && may_be_space_byte(text[i])) ++i;
  if (i == comma + 1 || i == text.size()) return std::string_view::npos;
  std::size_t end;
  if (text[i] == '&') {
    end = i + 1;
  } else if (text.size() - i >= 3 && (text[i] | 0x20) == 'a' && (text[i + 1] | 0x20) == 'n' &&
             (text[i + 2] | 0x20) == 'd') {
    end = i + 3;
  } else {
    return std::string_view::npos;
  }
  return end < text.size() && may_be_space_byte(text[end]) ? end : std::string_view::npos;
}

}  // namespace

void for_each_rule_of_three(const regex::Regex& pattern, const regex::Subject& text,
                            const std::function<bool(const regex::Match&)>& f) {
  if (!text.valid_utf8()) {
    pattern.for_each_match(text, f);
    return;
  }
  // A match reads: item, comma, whitespace, item, comma, whitespace, "and" or "&", whitespace,
  // item; items are runs of [\w-], so the only commas in it are those two. Call the second one
  // the match's anchor. A match cannot hold an earlier anchor (its first comma is followed by an
  // item and a comma, not by "and" and whitespace), so matches come in the order of their
  // anchors, and the one for an anchor lies in the stretch from the start of the item before
  // the previous comma to the end of the items and spaces after the conjunction. Searching that
  // stretch, with the text cut at its end, finds it; the cut changes nothing, as the pattern
  // ends with a greedy item and the stretch holds the whole of it.
  const std::string_view s = text.text();
  std::size_t from = 0;
  std::size_t comma = s.find(',');
  for (; comma != std::string_view::npos; comma = s.find(',', std::max(comma + 1, from))) {
    const std::size_t conjunction_end = after_conjunction(s, comma);
    if (conjunction_end == std::string_view::npos) continue;
    // Back over the middle item and its spaces to the first comma, then over the first item.
    std::size_t start = comma;
    while (start > from && s[start - 1] != ',' && (may_be_item_byte(s[start - 1]) || may_be_space_byte(s[start - 1]))) {
      --start;
    }
    if (start == from || s[start - 1] != ',') continue;
    --start;
    while (start > from && may_be_item_byte(s[start - 1])) --start;
    std::size_t end = conjunction_end;
    while (end < s.size() && (may_be_item_byte(s[end]) || may_be_space_byte(s[end]))) ++end;

    const std::optional<regex::Match> m = pattern.find(text.substr(0, end), start);
    if (!m) continue;
    if (!f(*m)) return;
    from = m->end;
  }
}

}  // namespace quillmark
