#include "regex/linear_syntax.hpp"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

// The parser follows PCRE2 10.42's reading of a pattern (10.43 reads `{,n}` and `{ n }` as
// counted repeats, where 10.42 reads them as literal text): linked with another release, the
// matchers would read some patterns differently.
#if PCRE2_MAJOR != 10 || PCRE2_MINOR != 42
#error "the pattern parser follows PCRE2 10.42's syntax; build with PCRE2 10.42"
#endif

#include <algorithm>
#include <map>
#include <optional>

#include "regex/translate.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex::detail {

namespace {

struct Flags {
  bool caseless = false;
  bool multiline = false;
  bool dotall = false;
  bool no_auto_capture = false;
  bool ungreedy = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_ascii_alnum(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The engine's check for a repeat count at the '{' at i: digits with at most one comma, then
// '}', starting with a number. Returns the end of the count, or i when '{' is a literal.
std::size_t repeat_count_end(std::string_view t, std::size_t i, std::uint32_t& min, std::uint32_t& max) {
  std::size_t j = i + 1;
  bool comma = false;
  while (j < t.size() && t[j] != '}') {
    if (t[j] == ',') {
      if (comma) return i;
      comma = true;
    } else if (!is_digit(t[j])) {
      return i;
    }
    ++j;
  }
  if (j >= t.size() || !is_digit(t[i + 1])) return i;
  std::size_t k = i + 1;
  std::uint64_t n = 0;
  while (is_digit(t[k])) n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(t[k++] - '0'), 1u << 20);
  min = static_cast<std::uint32_t>(n);
  if (t[k] == '}') {
    max = min;
  } else if (t[k + 1] == '}') {
    max = kUnbounded;
  } else {
    ++k;
    n = 0;
    while (is_digit(t[k])) n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(t[k++] - '0'), 1u << 20);
    max = static_cast<std::uint32_t>(n);
  }
  return j + 1;
}

std::size_t char_len(std::string_view t, std::size_t i) { return text::decode(t, i).len; }

// The end of `{...}` at i (t[i] == '{'), or of one character when there is no brace.
std::size_t braced_or_char_end(std::string_view t, std::size_t i) {
  if (i >= t.size()) return i;
  if (t[i] == '{') {
    const std::size_t close = t.find('}', i);
    return close == std::string_view::npos ? t.size() : close + 1;
  }
  return i + char_len(t, i);
}

// The end of a data escape the engine reads the same way inside and outside a class: \x, \o,
// \c, \p, \P; i is the backslash. npos for any other escape.
std::size_t shared_escape_end(std::string_view t, std::size_t i) {
  const char c = t[i + 1];
  switch (c) {
    case 'x': {
      if (i + 2 < t.size() && t[i + 2] == '{') return braced_or_char_end(t, i + 2);
      std::size_t j = i + 2;
      while (j < t.size() && j < i + 4 && is_hex(t[j])) ++j;
      return j;
    }
    case 'o':
      return braced_or_char_end(t, i + 2);
    case 'c':
      return i + 3;
    case 'p':
    case 'P':
      return braced_or_char_end(t, i + 2);
    default:
      return std::string_view::npos;
  }
}

// The end of an escape inside a class (i is the backslash; not \Q or \E).
std::size_t class_escape_end(std::string_view t, std::size_t i) {
  if (i + 1 >= t.size()) return t.size();
  if (const std::size_t end = shared_escape_end(t, i); end != std::string_view::npos) return end;
  const char c = t[i + 1];
  if (is_octal(c)) {
    std::size_t j = i + 2;
    while (j < t.size() && j < i + 4 && is_octal(t[j])) ++j;
    return j;
  }
  return i + 1 + char_len(t, i + 1);
}

std::string hex_escape(char32_t cp) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[cp & 0xF]);
    cp >>= 4;
  } while (cp != 0);
  return "\\x{" + out + "}";
}

class Parser {
 public:
  Parser(std::string_view pattern, const Translation& translation, std::size_t shown_from)
      : pattern_(pattern), shown_from_(shown_from), translation_(translation), t_(translation_.text) {
    for (std::size_t k = 0; k < translation_.pieces.size(); ++k) {
      if (!translation_.pieces[k].verbatim) replaced_.push_back(k);
    }
    static const std::string word_class = translate_pattern("\\w").text;
    word_class_ = word_class;
  }

  Result<Syntax, std::string> run() {
    Node root = alternation();
    if (!error_ && i_ < t_.size()) refuse("an unmatched `)`", i_);
    if (error_) return make_error(std::move(*error_));
    Syntax syntax;
    syntax.root = std::move(root);
    syntax.tests = std::move(tests_);
    syntax.captures = captures_;
    return syntax;
  }

 private:
  // ---- errors ----

  void refuse(std::string_view what, std::size_t at) {
    if (error_) return;
    const std::size_t offset = original_offset(translation_, at);
    error_ = std::string(what) + " is not supported at offset " +
             std::to_string(offset > shown_from_ ? offset - shown_from_ : 0);
  }
  // The construct as written in the translated text from `at` to `end`, quoted.
  std::string quoted(std::size_t at, std::size_t end) const {
    return "`" + std::string(t_.substr(at, std::min(end, t_.size()) - at)) + "`";
  }

  // ---- translator pieces ----

  // The replaced piece that starts at translated offset i, if any: its original text and the
  // end of its replacement.
  struct Replaced {
    std::string_view original;
    std::size_t end = 0;
    std::size_t index = 0;
  };
  std::optional<Replaced> replaced_at(std::size_t i) const {
    const auto& pieces = translation_.pieces;
    auto it = std::lower_bound(replaced_.begin(), replaced_.end(), i,
                               [&](std::size_t k, std::size_t pos) { return pieces[k].out < pos; });
    if (it == replaced_.end() || pieces[*it].out != i) return std::nullopt;
    return describe(*it);
  }
  Replaced describe(std::size_t k) const {
    const auto& pieces = translation_.pieces;
    const std::size_t end = k + 1 < pieces.size() ? pieces[k + 1].out : t_.size();
    return {pattern_.substr(pieces[k].in, pieces[k].in_len), end, k};
  }

  // ---- nodes ----

  std::uint32_t add_test(CharTest test) {
    std::string key = std::to_string(static_cast<int>(test.kind)) + ':' + std::to_string(test.cp) + ':' +
                      (test.caseless ? 'i' : '-') + test.text;
    const auto [it, added] = test_index_.emplace(std::move(key), static_cast<std::uint32_t>(tests_.size()));
    if (added) tests_.push_back(std::move(test));
    return it->second;
  }
  Node char_node(CharTest test) {
    Node n;
    n.kind = Node::Kind::Char;
    n.test = add_test(std::move(test));
    return n;
  }
  Node pcre_node(std::string text) {
    return char_node(CharTest{CharTest::Kind::Pcre, 0, std::move(text), flags_.caseless});
  }
  Node literal(char32_t cp) {
    // Without case folding, or for an ASCII character that is no letter (none of them has
    // another case), the character itself; otherwise the engine's caseless test of it.
    if (!flags_.caseless || (cp < 0x80 && !text::detail::is_ascii_letter(cp))) {
      return char_node(CharTest{CharTest::Kind::Literal, cp, {}, false});
    }
    return pcre_node(hex_escape(cp));
  }
  Node assertion(AssertKind kind) {
    Node n;
    n.kind = Node::Kind::Assert;
    n.assertion = kind;
    if (kind == AssertKind::WordBoundary || kind == AssertKind::NotWordBoundary) {
      n.test = add_test(CharTest{CharTest::Kind::Pcre, 0, word_class_, flags_.caseless});
    }
    return n;
  }

  // ---- structure ----

  bool at_end() const { return i_ >= t_.size() || error_.has_value(); }

  Node alternation() {
    Node first = sequence();
    if (at_end() || in_quote_ || t_[i_] != '|') return first;
    Node alt;
    alt.kind = Node::Kind::Alternate;
    alt.children.push_back(std::move(first));
    while (!at_end() && !in_quote_ && t_[i_] == '|') {
      ++i_;
      alt.children.push_back(sequence());
    }
    return alt;
  }

  Node sequence() {
    Node seq;
    seq.kind = Node::Kind::Concat;
    while (true) {
      skip_transparent();
      if (at_end()) break;
      std::optional<Node> item;
      if (in_quote_) {
        item = literal(text::decode(t_, i_).cp);
        i_ += char_len(t_, i_);
      } else {
        if (t_[i_] == '|' || t_[i_] == ')') break;
        bool repeatable = true;
        item = this->item(repeatable);
        if (!repeatable) {
          if (item) seq.children.push_back(std::move(*item));
          continue;
        }
      }
      if (error_) break;
      seq.children.push_back(quantified(std::move(*item)));
    }
    if (seq.children.size() == 1) return std::move(seq.children[0]);
    if (seq.children.empty()) return Node{};
    return seq;
  }

  // Steps over what the engine passes over without ending a quantifier's reach: (?#...)
  // comments, \E, \Q\E; a \Q with text after it opens the quote.
  void skip_transparent() {
    while (i_ < t_.size()) {
      if (t_.compare(i_, 2, "\\E") == 0) {
        in_quote_ = false;
        i_ += 2;
      } else if (in_quote_) {
        return;
      } else if (t_.compare(i_, 2, "\\Q") == 0) {
        in_quote_ = true;
        i_ += 2;
      } else if (t_.compare(i_, 3, "(?#") == 0) {
        const std::size_t close = t_.find(')', i_);
        i_ = close == std::string_view::npos ? t_.size() : close + 1;
      } else {
        return;
      }
    }
  }

  // A quantifier after `node`, if any.
  Node quantified(Node node) {
    skip_transparent();
    if (at_end() || in_quote_) return node;
    const std::size_t start = i_;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    const char c = t_[i_];
    if (c == '*') {
      min = 0, max = kUnbounded, ++i_;
    } else if (c == '+') {
      min = 1, max = kUnbounded, ++i_;
    } else if (c == '?') {
      min = 0, max = 1, ++i_;
    } else if (c == '{') {
      const std::size_t end = repeat_count_end(t_, i_, min, max);
      if (end == i_) return node;
      i_ = end;
    } else {
      return node;
    }
    const std::size_t quantifier_end = i_;
    skip_transparent();
    bool lazy = false;
    if (!at_end() && !in_quote_ && t_[i_] == '+') {
      refuse("possessive quantifier " + quoted(start, quantifier_end).insert(quantifier_end - start + 1, "+"), start);
      return node;
    }
    if (!at_end() && !in_quote_ && t_[i_] == '?') {
      lazy = true;
      ++i_;
    }
    Node rep;
    rep.kind = Node::Kind::Repeat;
    rep.min = min;
    rep.max = max;
    rep.greedy = lazy == flags_.ungreedy;
    rep.children.push_back(std::move(node));
    return rep;
  }

  // One item at i_ (not in a quote). `repeatable` is cleared for items a quantifier cannot
  // follow (anchors, flag settings); those return nothing when they produce no node.
  std::optional<Node> item(bool& repeatable) {
    if (auto replaced = replaced_at(i_)) {
      if (auto node = rewritten(*replaced)) return node;
      if (error_) return std::nullopt;
    }
    const char c = t_[i_];
    switch (c) {
      case '\\':
        return escape(repeatable);
      case '[':
        return character_class();
      case '(':
        return group(repeatable);
      case '.': {
        ++i_;
        return char_node(CharTest{flags_.dotall ? CharTest::Kind::Any : CharTest::Kind::AnyButNewline, 0, {}, false});
      }
      case '^':
        ++i_;
        repeatable = false;
        return assertion(flags_.multiline ? AssertKind::LineStart : AssertKind::TextStart);
      case '$':
        ++i_;
        repeatable = false;
        return assertion(flags_.multiline ? AssertKind::LineEnd : AssertKind::TextEnd);
      case '*':
      case '+':
      case '?':
        refuse("a quantifier with nothing to repeat", i_);
        return std::nullopt;
      default: {
        const text::Decoded d = text::decode(t_, i_);
        i_ += d.len;
        return literal(d.cp);
      }
    }
  }

  // The translator's rewrites that hold lookarounds, taken as what they stand for.
  std::optional<Node> rewritten(const Replaced& r) {
    if (r.original == "\\b" || r.original == "\\B") {
      i_ = r.end;
      return assertion(r.original == "\\b" ? AssertKind::WordBoundary : AssertKind::NotWordBoundary);
    }
    if (r.original == "[" && t_[i_] == '(') {
      // A class holding \W, rewritten as a group of one character: up to the piece that
      // closes it (the first replacement of a ']').
      const auto& pieces = translation_.pieces;
      for (std::size_t k = r.index + 1; k < pieces.size(); ++k) {
        if (pieces[k].verbatim) continue;
        const Replaced close = describe(k);
        if (close.original != "]") continue;
        const std::size_t start = i_;
        i_ = close.end;
        return pcre_node(std::string(t_.substr(start, close.end - start)));
      }
      refuse("this class", i_);
    }
    return std::nullopt;
  }

  // A class from the '[' at i_ to its ']', taken whole as a test of one character.
  std::optional<Node> character_class() {
    const std::size_t start = i_;
    if (t_.compare(i_ + 1, 6, "[:<:]]") == 0 || t_.compare(i_ + 1, 6, "[:>:]]") == 0) {
      refuse("the word boundary " + quoted(start, start + 7), start);
      return std::nullopt;
    }
    std::size_t j = i_ + 1;
    bool negated = false;
    while (j < t_.size()) {
      if (t_.compare(j, 2, "\\E") == 0) {
        j += 2;
      } else if (t_.compare(j, 4, "\\Q\\E") == 0) {
        j += 4;
      } else if (!negated && t_[j] == '^') {
        negated = true;
        ++j;
      } else {
        break;
      }
    }
    bool first = true;
    bool quote = false;
    while (j < t_.size()) {
      if (!first && !quote && t_[j] == ']') {
        i_ = j + 1;
        return pcre_node(std::string(t_.substr(start, i_ - start)));
      }
      first = false;
      if (quote) {
        if (t_.compare(j, 2, "\\E") == 0) {
          quote = false;
          j += 2;
        } else {
          j += char_len(t_, j);
        }
      } else if (t_[j] == '[' && posix_class_end(t_, j) > j) {
        j = posix_class_end(t_, j);
      } else if (t_.compare(j, 2, "\\Q") == 0) {
        quote = true;
        j += 2;
      } else if (t_[j] == '\\') {
        j = class_escape_end(t_, j);
      } else {
        j += char_len(t_, j);
      }
    }
    refuse("an unterminated class", start);
    return std::nullopt;
  }

  std::optional<Node> escape(bool& repeatable) {
    const std::size_t start = i_;
    if (i_ + 1 >= t_.size()) {
      refuse("a trailing backslash", start);
      return std::nullopt;
    }
    const char c = t_[i_ + 1];
    if (!is_ascii_alnum(c)) {  // an escaped character is itself
      const text::Decoded d = text::decode(t_, i_ + 1);
      i_ += 1 + d.len;
      return literal(d.cp);
    }
    if (const std::size_t end = shared_escape_end(t_, i_); end != std::string_view::npos) {
      i_ = end;
      if (c == 'p' || c == 'P') return pcre_node(std::string(t_.substr(start, end - start)));
      return literal(escaped_value(start, end));
    }
    if (is_digit(c)) return digits(start);
    i_ += 2;
    switch (c) {
      case 'a': return literal(0x07);
      case 'e': return literal(0x1B);
      case 'f': return literal(0x0C);
      case 'n': return literal(0x0A);
      case 'r': return literal(0x0D);
      case 't': return literal(0x09);
      case 'd': case 'D': case 'h': case 'H': case 'v': case 'V':
        return pcre_node(std::string(t_.substr(start, 2)));
      case 'N':
        if (t_.compare(i_, 3, "{U+") == 0) {
          i_ = braced_or_char_end(t_, i_);
          return pcre_node(std::string(t_.substr(start, i_ - start)));
        }
        return char_node(CharTest{CharTest::Kind::AnyButNewline, 0, {}, false});
      case 'A':
        repeatable = false;
        return assertion(AssertKind::TextStart);
      case 'z':
        repeatable = false;
        return assertion(AssertKind::TextEnd);
      case 'Z':
        repeatable = false;
        return assertion(AssertKind::EndOrFinalLF);
      case 'G': refuse("`\\G`", start); return std::nullopt;
      case 'K': refuse("`\\K`", start); return std::nullopt;
      case 'R': refuse("`\\R`", start); return std::nullopt;
      case 'X': refuse("`\\X`", start); return std::nullopt;
      case 'C': refuse("`\\C`", start); return std::nullopt;
      case 'g':
        if (i_ < t_.size() && (t_[i_] == '<' || t_[i_] == '\'')) {
          refuse("subroutine call `\\g" + std::string(1, t_[i_]) + "`", start);
        } else {
          refuse("backreference `\\g`", start);
        }
        return std::nullopt;
      case 'k': refuse("backreference `\\k`", start); return std::nullopt;
      default:
        refuse("the escape " + quoted(start, i_), start);
        return std::nullopt;
    }
  }

  // The character value of \x.., \o{..} or \c. (start is the backslash, end its end).
  char32_t escaped_value(std::size_t start, std::size_t end) const {
    const char kind = t_[start + 1];
    if (kind == 'c') {
      char ch = t_[start + 2];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      return static_cast<char32_t>(ch ^ 0x40);
    }
    char32_t value = 0;
    for (std::size_t j = start + 2; j < end; ++j) {
      const char ch = t_[j];
      if (kind == 'x' && is_hex(ch)) value = value * 16 + static_cast<char32_t>(hex_value(ch));
      if (kind == 'o' && is_octal(ch)) value = value * 8 + static_cast<char32_t>(ch - '0');
    }
    return value;
  }

  // \ and a digit: a backreference when the engine takes it as one (below 10, starting with
  // 8 or 9, or no more than the groups opened so far), otherwise up to three octal digits.
  std::optional<Node> digits(std::size_t start) {
    std::size_t j = start + 1;
    if (t_[j] != '0') {
      std::uint64_t n = 0;
      std::size_t k = j;
      while (k < t_.size() && is_digit(t_[k]) && n < 1'000'000) n = n * 10 + static_cast<std::uint64_t>(t_[k++] - '0');
      if (n < 10 || t_[j] >= '8' || n <= captures_) {
        refuse("backreference " + quoted(start, k), start);
        return std::nullopt;
      }
    }
    char32_t value = 0;
    const std::size_t limit = j + 3;
    while (j < t_.size() && j < limit && is_octal(t_[j])) value = value * 8 + static_cast<char32_t>(t_[j++] - '0');
    i_ = j;
    return literal(value);
  }

  // A group at the '(' at i_, or an inline flag setting (no node, not repeatable).
  std::optional<Node> group(bool& repeatable) {
    const std::size_t start = i_;
    if (t_.compare(i_, 2, "(*") == 0) {
      const std::size_t close = t_.find_first_of(":)", i_);
      refuse("backtracking verb " + quoted(start, close == std::string_view::npos ? t_.size() : close + 1), start);
      return std::nullopt;
    }
    std::uint32_t capture = 0;
    const Flags saved = flags_;
    if (t_.compare(i_, 2, "(?") != 0) {
      i_ += 1;
      if (!flags_.no_auto_capture) capture = ++captures_;
    } else if (!open_special(start, capture, repeatable)) {
      return std::nullopt;
    }
    if (!repeatable) return std::nullopt;  // a flag setting for the rest of the group
    Node body = alternation();
    flags_ = saved;
    if (error_) return std::nullopt;
    if (i_ >= t_.size() || t_[i_] != ')') {
      refuse("an unclosed group", start);
      return std::nullopt;
    }
    ++i_;
    Node g;
    g.kind = Node::Kind::Group;
    g.capture = capture;
    g.children.push_back(std::move(body));
    return g;
  }

  // The group forms that start with "(?": moves i_ past the opening and sets `capture`; false
  // (after refusing) for a construct outside the language. A flag setting that ends with ')'
  // clears `repeatable`.
  bool open_special(std::size_t start, std::uint32_t& capture, bool& repeatable) {
    const std::size_t at = start + 2;
    const char c = at < t_.size() ? t_[at] : ')';
    const char d = at + 1 < t_.size() ? t_[at + 1] : ')';
    switch (c) {
      case ':':
        i_ = at + 1;
        return true;
      case '|': refuse("branch reset `(?|`", start); return false;
      case '>': refuse("atomic group `(?>`", start); return false;
      case '=': refuse("lookahead `(?=`", start); return false;
      case '!': refuse("negative lookahead `(?!`", start); return false;
      case '*': refuse("lookahead `(?*`", start); return false;
      case '(': refuse("conditional group `(?(`", start); return false;
      case 'C': refuse("callout `(?C`", start); return false;
      case '&': refuse("subroutine call `(?&`", start); return false;
      case 'R': refuse("recursion `(?R`", start); return false;
      case '<':
        if (d == '=' || d == '!' || d == '*') {
          refuse(std::string(d == '!' ? "negative lookbehind " : "lookbehind ") + quoted(start, at + 2), start);
          return false;
        }
        return named(at + 1, '>', capture);
      case '\'':
        return named(at + 1, '\'', capture);
      case 'P':
        if (d == '<') return named(at + 2, '>', capture);
        refuse(std::string(d == '=' ? "backreference " : "subroutine call ") + quoted(start, at + 2), start);
        return false;
      default:
        break;
    }
    if (is_digit(c) || ((c == '+' || c == '-') && is_digit(d))) {
      refuse("subroutine call " + quoted(start, at + 1), start);
      return false;
    }
    return flag_setting(start, repeatable);
  }

  bool named(std::size_t name_start, char terminator, std::uint32_t& capture) {
    const std::size_t close = t_.find(terminator, name_start);
    if (close == std::string_view::npos) {
      refuse("an unterminated group name", name_start);
      return false;
    }
    i_ = close + 1;
    capture = ++captures_;
    return true;
  }

  // (?flags) or (?flags:
  bool flag_setting(std::size_t start, bool& repeatable) {
    std::size_t j = start + 2;
    Flags f = flags_;
    bool on = true;
    if (j < t_.size() && t_[j] == '^') {
      f.caseless = f.multiline = f.dotall = f.no_auto_capture = false;
      ++j;
    }
    for (; j < t_.size() && t_[j] != ')' && t_[j] != ':'; ++j) {
      switch (t_[j]) {
        case '-': on = false; break;
        case 'i': f.caseless = on; break;
        case 'm': f.multiline = on; break;
        case 's': f.dotall = on; break;
        case 'n': f.no_auto_capture = on; break;
        case 'U': f.ungreedy = on; break;
        case 'J': break;
        case 'x':
          refuse("the verbose flag in " + quoted(start, t_.find_first_of(":)", j) + 1), start);
          return false;
        default:
          refuse("the group " + quoted(start, j + 1), start);
          return false;
      }
    }
    if (j >= t_.size()) {
      refuse("an unclosed group", start);
      return false;
    }
    flags_ = f;
    i_ = j + 1;
    if (t_[j] == ')') repeatable = false;
    return true;
  }

  std::string_view pattern_;
  std::size_t shown_from_ = 0;
  const Translation& translation_;
  std::string_view t_;
  std::vector<std::size_t> replaced_;  // indexes of the pieces that are replacements
  std::string word_class_;
  std::size_t i_ = 0;
  bool in_quote_ = false;
  Flags flags_;
  std::uint32_t captures_ = 0;
  std::vector<CharTest> tests_;
  std::map<std::string, std::uint32_t> test_index_;  // a test's key -> its index in tests_
  std::optional<std::string> error_;
};

}  // namespace

Result<Syntax, std::string> parse_linear(std::string_view pattern, const Translation& translation,
                                         std::size_t shown_from) {
  return Parser(pattern, translation, shown_from).run();
}

}  // namespace quillmark::regex::detail
