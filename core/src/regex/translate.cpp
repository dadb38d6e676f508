#include "regex/translate.hpp"

#include <algorithm>
#include <optional>

#include "text/utf8.hpp"

namespace quillmark::regex::detail {

namespace {

// The word characters: Alphabetic (letters, letter numbers and other alphabetic characters
// such as U+24B6), marks, decimal digits, connector punctuation and the join controls. The
// ASCII ones are also listed as ranges, which the engine tests with a bitmap before it looks
// up any property; a property comes first and last, so that inside a class a '-' next to the
// items is no range, as next to \w.
#define QM_WORD_ITEMS "\\p{Alphabetic}a-zA-Z0-9_\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}"
#define QM_WORD "[" QM_WORD_ITEMS "]"
#define QM_NOT_WORD "[^" QM_WORD_ITEMS "]"

constexpr std::string_view WORD_ITEMS = QM_WORD_ITEMS;
constexpr std::string_view WORD = QM_WORD;
constexpr std::string_view NOT_WORD = QM_NOT_WORD;
// A boundary: a word character on exactly one side (the text's edges count as non-word).
// "A word character follows" is written as "neither a non-word character nor the end
// follows": with negative lookaheads and lookbehinds only, the engine still works out which
// characters a match can start with from what comes after the boundary, as it does for its
// own \b, and skips every other start position quickly.
constexpr std::string_view BOUNDARY =
    "(?:(?<=" QM_WORD ")(?!" QM_WORD ")|(?<!" QM_WORD ")(?!" QM_NOT_WORD "|\\z))";
constexpr std::string_view NOT_BOUNDARY =
    "(?:(?<=" QM_WORD ")(?!" QM_NOT_WORD "|\\z)|(?<!" QM_WORD ")(?!" QM_WORD "))";
constexpr std::string_view SPACE = "\\p{White_Space}";
constexpr std::string_view NOT_SPACE = "\\P{White_Space}";
// Stands in a class for an item that is added outside it: a class escape that matches nothing,
// so the class keeps its shape (and its errors, such as a range that starts at it).
constexpr std::string_view NOTHING = "\\P{Any}";
// A class [X\W] is X or a non-word character; [^X\W] is a word character that X does not take.
constexpr std::string_view WITH_NOT_WORD_OPEN = "(?:[";
constexpr std::string_view WITH_NOT_WORD_CLOSE = "]|" QM_NOT_WORD ")";
constexpr std::string_view NEGATED_WITH_NOT_WORD_OPEN = "(?:(?![";
constexpr std::string_view NEGATED_WITH_NOT_WORD_CLOSE = "])" QM_WORD ")";

#undef QM_NOT_WORD
#undef QM_WORD
#undef QM_WORD_ITEMS

// The character at byte i: its value and length, or not valid with length 1 for a byte that
// starts no valid UTF-8 character (the engine rejects such a pattern; here it is stepped over).
struct Char {
  char32_t cp = 0;
  std::size_t len = 1;
  bool valid = false;
};

Char char_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size() || !text::is_valid_utf8(s.substr(i, len))) return {};
  const text::Decoded d = text::decode(s, i);
  return {d.cp, d.len, true};
}

// Option letters PCRE2 accepts in an inline flag group.
bool is_flag_letter(char c) {
  switch (c) {
    case 'i': case 'm': case 'n': case 's': case 'x': case 'J': case 'U': case '^': case '-':
      return true;
    default:
      return false;
  }
}

// Builds the translated text: unchanged stretches of the pattern are copied in one piece when
// the next change comes.
class Writer {
 public:
  explicit Writer(std::string_view pattern) : p_(pattern) {}

  // Puts `text` in place of the pattern's [from, to), from >= every earlier `to`.
  void replace(std::size_t from, std::size_t to, std::string_view text) {
    keep_until(from);
    if (!text.empty()) out_.pieces.push_back({out_.text.size(), from, to - from, false});
    out_.text.append(text);
    copied_ = to;
  }
  void drop(std::size_t from, std::size_t to) { replace(from, to, {}); }

  Translation finish() {
    keep_until(p_.size());
    out_.pattern_size = p_.size();
    return std::move(out_);
  }

 private:
  void keep_until(std::size_t pos) {
    if (pos <= copied_) return;
    out_.pieces.push_back({out_.text.size(), copied_, pos - copied_, true});
    out_.text.append(p_.substr(copied_, pos - copied_));
    copied_ = pos;
  }

  std::string_view p_;
  std::size_t copied_ = 0;
  Translation out_;
};

class Translator {
 public:
  explicit Translator(std::string_view p) : p_(p), out_(p) {}

  Translation run() {
    while (i_ < p_.size()) step();
    return out_.finish();
  }

 private:
  void step() {
    const char c = p_[i_];
    if (c == '\\') {
      escape();
    } else if (c == '[') {
      character_class();
    } else if (c == '(') {
      open_group();
    } else if (c == ')') {
      if (!saved_.empty()) {
        verbose_ = saved_.back();
        saved_.pop_back();
      }
      ++i_;
    } else if (const std::size_t end = blank_end(i_); end > i_) {
      out_.drop(i_, end);
      i_ = end;
    } else {
      i_ += char_at(p_, i_).len;
    }
  }

  // In verbose mode, the end of the White_Space character or the `#` comment (up to and
  // including the line feed) at i; otherwise, or when there is none, i itself.
  std::size_t blank_end(std::size_t i) const {
    if (!verbose_) return i;
    if (p_[i] == '#') {
      const std::size_t feed = p_.find('\n', i);
      return feed == std::string_view::npos ? p_.size() : feed + 1;
    }
    const Char c = char_at(p_, i);
    return c.valid && text::is_white_space(c.cp) ? i + c.len : i;
  }

  // The end of the escape at i: `\Q...\E` up to `\E` (or the end), `\c` with the character it
  // controls, any other escape the backslash and one character.
  std::size_t escape_end(std::size_t i) const {
    if (i + 1 >= p_.size()) return p_.size();
    switch (p_[i + 1]) {
      case 'Q': {
        const std::size_t end = p_.find("\\E", i + 2);
        return end == std::string_view::npos ? p_.size() : end + 2;
      }
      case 'c':
        return i + 2 < p_.size() ? i + 2 + char_at(p_, i + 2).len : p_.size();
      default:
        return i + 1 + char_at(p_, i + 1).len;
    }
  }

  void escape() {
    const std::size_t end = escape_end(i_);
    if (end == i_ + 2) {
      std::optional<std::string_view> replacement;
      switch (p_[i_ + 1]) {
        case 'w': replacement = WORD; break;
        case 'W': replacement = NOT_WORD; break;
        case 's': replacement = SPACE; break;
        case 'S': replacement = NOT_SPACE; break;
        case 'b': replacement = BOUNDARY; break;
        case 'B': replacement = NOT_BOUNDARY; break;
        default: break;
      }
      if (replacement) out_.replace(i_, end, *replacement);
    }
    i_ = end;
  }

  struct ClassToken {
    enum Kind { Item, Blank, Caret, Rewrite, NotWord, End } kind;
    std::size_t start;
    std::size_t end;
    std::string_view replacement = {};
  };

  // Pushes the verbose blanks and comments from j on; returns where they end.
  std::size_t push_blanks(std::size_t j, std::vector<ClassToken>& tokens) const {
    while (j < p_.size()) {
      const std::size_t end = blank_end(j);
      if (end == j) break;
      tokens.push_back({ClassToken::Blank, j, end});
      j = end;
    }
    return j;
  }

  // The class that opens at i_, as tokens; the last is End unless the class is unterminated.
  std::vector<ClassToken> class_tokens() const {
    std::vector<ClassToken> tokens;
    std::size_t j = push_blanks(i_ + 1, tokens);
    if (j < p_.size() && p_[j] == '^') {
      tokens.push_back({ClassToken::Caret, j, j + 1});
      j = push_blanks(j + 1, tokens);
    }
    if (j < p_.size() && p_[j] == ']') {  // a ']' first is literal
      tokens.push_back({ClassToken::Item, j, j + 1});
      ++j;
    }
    while (j < p_.size()) {
      if (const std::size_t end = blank_end(j); end > j) {
        tokens.push_back({ClassToken::Blank, j, end});
        j = end;
        continue;
      }
      const char c = p_[j];
      if (c == ']') {
        tokens.push_back({ClassToken::End, j, j + 1});
        break;
      }
      std::size_t end = j + char_at(p_, j).len;
      ClassToken token{ClassToken::Item, j, end};
      if (c == '\\') {
        end = escape_end(j);
        token.end = end;
        if (end == j + 2) {
          switch (p_[j + 1]) {
            case 'w': token.kind = ClassToken::Rewrite; token.replacement = WORD_ITEMS; break;
            case 's': token.kind = ClassToken::Rewrite; token.replacement = SPACE; break;
            case 'S': token.kind = ClassToken::Rewrite; token.replacement = NOT_SPACE; break;
            case 'W': token.kind = ClassToken::NotWord; break;
            default: break;
          }
        }
      } else if (c == '[') {
        end = std::max(end, posix_class_end(p_, j));
        token.end = end;
      }
      tokens.push_back(token);
      j = end;
    }
    return tokens;
  }

  // A class: verbose blanks and comments dropped, \w \s \S replaced by their items. A \W has no
  // single-property form, so a class holding one is rewritten as a whole: [X\W] becomes
  // (?:[X]|\W') and [^X\W] becomes (?:(?![X])\w'), \w' and \W' being the translated classes.
  void character_class() {
    const std::vector<ClassToken> tokens = class_tokens();
    const bool closed = !tokens.empty() && tokens.back().kind == ClassToken::End;
    const std::size_t end = closed ? tokens.back().end : p_.size();
    bool negated = false;
    bool not_word = false;
    bool only_not_word = true;
    for (const ClassToken& t : tokens) {
      negated = negated || t.kind == ClassToken::Caret;
      not_word = not_word || t.kind == ClassToken::NotWord;
      only_not_word = only_not_word && (t.kind != ClassToken::Item && t.kind != ClassToken::Rewrite);
    }
    not_word = not_word && closed;  // an unterminated class is an error either way

    if (not_word && only_not_word) {
      out_.replace(i_, end, negated ? WORD : NOT_WORD);
      i_ = end;
      return;
    }
    if (not_word) out_.replace(i_, i_ + 1, negated ? NEGATED_WITH_NOT_WORD_OPEN : WITH_NOT_WORD_OPEN);
    bool first_item = true;
    for (const ClassToken& t : tokens) {
      switch (t.kind) {
        case ClassToken::Blank:
          out_.drop(t.start, t.end);
          break;
        case ClassToken::Caret:
          if (not_word) out_.drop(t.start, t.end);  // the lookahead's class is not negated
          break;
        case ClassToken::Rewrite:
          out_.replace(t.start, t.end, t.replacement);
          break;
        case ClassToken::NotWord:
          if (not_word) out_.replace(t.start, t.end, NOTHING);
          break;
        case ClassToken::End:
          if (not_word) out_.replace(t.start, t.end, negated ? NEGATED_WITH_NOT_WORD_CLOSE : WITH_NOT_WORD_CLOSE);
          break;
        case ClassToken::Item:
          // With its own caret gone, a literal '^' first would negate the lookahead's class.
          if (not_word && negated && first_item && p_[t.start] == '^') out_.replace(t.start, t.end, "\\^");
          break;
      }
      if (t.kind == ClassToken::Item || t.kind == ClassToken::Rewrite || t.kind == ClassToken::NotWord) {
        first_item = false;
      }
    }
    i_ = end;
  }

  void open_group() {
    if (i_ + 2 < p_.size() && p_[i_ + 1] == '?' && p_[i_ + 2] == '#') {  // (?#comment)
      const std::size_t end = p_.find(')', i_);
      i_ = end == std::string_view::npos ? p_.size() : end + 1;
      return;
    }
    if (i_ + 1 < p_.size() && p_[i_ + 1] == '?' && flag_group()) return;
    saved_.push_back(verbose_);
    ++i_;
  }

  // `(?flags)` changes the options up to the end of the enclosing group; `(?flags:...)` opens a
  // group with them. Verbose mode is the translator's business, so its 'x' letters are taken
  // out. Returns false when the text at i_ is not a flag group.
  bool flag_group() {
    std::size_t j = i_ + 2;
    while (j < p_.size() && is_flag_letter(p_[j])) ++j;
    if (j >= p_.size() || (p_[j] != ')' && p_[j] != ':')) return false;

    const std::string_view letters = p_.substr(i_ + 2, j - (i_ + 2));
    bool verbose = verbose_;
    bool negate = false;
    std::string kept = "(?";
    for (const char c : letters) {
      if (c == '^') {
        verbose = false;
      } else if (c == '-') {
        negate = true;
      } else if (c == 'x') {
        verbose = !negate;
        continue;
      }
      kept.push_back(c);
    }
    if (kept.size() != letters.size() + 2) {
      kept.push_back(p_[j]);
      out_.replace(i_, j + 1, kept);
    }

    if (p_[j] == ':') saved_.push_back(verbose_);
    verbose_ = verbose;
    i_ = j + 1;
    return true;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool verbose_ = false;
  std::vector<bool> saved_;  // verbose state outside each open group
  Writer out_;
};

}  // namespace

std::size_t posix_class_end(std::string_view p, std::size_t i) {
  if (i + 1 >= p.size()) return i;
  const char terminator = p[i + 1];
  if (terminator != ':' && terminator != '.' && terminator != '=') return i;
  for (std::size_t j = i + 2; j + 1 < p.size(); ++j) {
    if (p[j] == '\\' && (p[j + 1] == ']' || p[j + 1] == '\\')) {
      ++j;
    } else if ((p[j] == '[' && p[j + 1] == terminator) || p[j] == ']') {
      return i;
    } else if (p[j] == terminator && p[j + 1] == ']') {
      return j + 2;
    }
  }
  return i;
}

Translation translate_pattern(std::string_view pattern) { return Translator(pattern).run(); }

std::size_t original_offset(const Translation& translation, std::size_t translated_offset) {
  // The engine's offsets name a character (or the end): the piece that holds it says where it
  // came from.
  if (translated_offset >= translation.text.size()) return translation.pattern_size;
  const auto& pieces = translation.pieces;
  auto after = std::partition_point(pieces.begin(), pieces.end(),
                                    [&](const TranslatedPiece& p) { return p.out <= translated_offset; });
  if (after == pieces.begin()) return 0;
  const TranslatedPiece& piece = *(after - 1);
  if (piece.verbatim) return piece.in + (translated_offset - piece.out);
  // An offset inside a replacement points past some part of it: say after the replaced text.
  return translated_offset == piece.out ? piece.in : piece.in + piece.in_len;
}

}  // namespace quillmark::regex::detail
