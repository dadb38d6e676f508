// The former way of matching globs, kept as the oracle of the glob tests: a glob translated
// into an anchored regular expression and run on the regex engine. The translation is the
// one the analyzer used before it matched globs on its own; the tests check that every glob is
// accepted or refused, and every path matched, exactly as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "regex/regex.hpp"
#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark::match::oracle {

inline constexpr const char* kUnclosedClass = "unclosed character class; missing ']'";

class GlobTranslator {
 public:
  explicit GlobTranslator(std::string_view glob) : g_(glob) {}

  Result<std::string, std::string> run() {
    out_ = "(?s)\\A(?:";
    while (i_ < g_.size()) {
      if (auto error = step(); !error.empty()) return make_error(std::move(error));
    }
    if (in_alternation_) return make_error(std::string("unclosed alternate group; missing '}'"));
    out_ += ")\\z";
    return std::move(out_);
  }

 private:
  // Translates the construct at i_; returns an error text, or an empty string.
  std::string step() {
    const char c = g_[i_];
    switch (c) {
      case '*':
        stars();
        return {};
      case '?':
        out_ += '.';
        ++i_;
        return {};
      case '/':
        slash();
        return {};
      case '[':
        return char_class();
      case '{':
        if (in_alternation_) return "nested alternate groups are not allowed";
        in_alternation_ = true;
        out_ += "(?:";
        ++i_;
        return {};
      case ',':
        out_ += in_alternation_ ? "|" : ",";
        ++i_;
        return {};
      case '}':
        if (!in_alternation_) return "unopened alternate group; missing '{'";
        in_alternation_ = false;
        out_ += ')';
        ++i_;
        return {};
      case '\\':
        if (i_ + 1 >= g_.size()) return "dangling '\\'";
        ++i_;
        literal(take_char());
        return {};
      default:
        literal(take_char());
        return {};
    }
  }

  bool star_pair_at(std::size_t j) const { return g_.substr(j, 2) == "**" && (j + 2 >= g_.size() || g_[j + 2] != '*'); }
  bool component_end(std::size_t j) const { return j >= g_.size() || g_[j] == '/'; }

  // A run of stars. `**` as the first component of the glob spans leading directories;
  // anywhere else (and any other run) it acts as `*`.
  void stars() {
    if (i_ == 0 && !in_alternation_ && star_pair_at(0) && component_end(2)) {
      if (g_.size() == 2) {
        out_ += ".*";
        i_ = 2;
      } else {
        out_ += "(?:/?|.*/)";
        i_ = 3;
      }
      return;
    }
    while (i_ < g_.size() && g_[i_] == '*') ++i_;
    out_ += ".*";
  }

  // "/" followed by a whole `**` component: `/**` at the end matches everything below,
  // `/**/` zero or more directories.
  void slash() {
    if (!in_alternation_ && star_pair_at(i_ + 1) && component_end(i_ + 3)) {
      if (i_ + 3 >= g_.size()) {
        out_ += "/.*";
        i_ += 3;
      } else {
        out_ += "(?:/|/.*/)";
        i_ += 4;
      }
      return;
    }
    out_ += '/';
    ++i_;
  }

  // `[...]`: optional `!` or `^` negation, a `]` right after the opening (and negation) is
  // literal, `a-z` ranges, a backslash escapes the next character.
  std::string char_class() {
    ++i_;
    std::string body;
    if (i_ < g_.size() && (g_[i_] == '!' || g_[i_] == '^')) {
      body += '^';
      ++i_;
    }
    bool first = true;
    while (true) {
      if (i_ >= g_.size()) return kUnclosedClass;
      if (g_[i_] == ']' && !first) break;
      first = false;
      std::string_view lo;
      if (!class_char(lo)) return kUnclosedClass;
      if (i_ + 1 < g_.size() && g_[i_] == '-' && g_[i_ + 1] != ']') {
        ++i_;
        std::string_view hi;
        if (!class_char(hi)) return kUnclosedClass;
        if (code_point(lo) > code_point(hi)) return "invalid character range " + std::string(lo) + "-" + std::string(hi);
        body += escaped(lo) + "-" + escaped(hi);
      } else {
        body += escaped(lo);
      }
    }
    ++i_;  // ']'
    out_ += "[" + body + "]";
    return {};
  }

  // One character of a class, possibly escaped; false when the glob ends first.
  bool class_char(std::string_view& ch) {
    if (g_[i_] == '\\') {
      if (i_ + 1 >= g_.size()) return false;
      ++i_;
    }
    ch = take_char();
    return true;
  }

  // The bytes of the character at i_ (its length from the lead byte, cut at the end of the
  // glob; invalid UTF-8 is refused later by the pattern compiler).
  std::string_view take_char() {
    const auto b = static_cast<unsigned char>(g_[i_]);
    std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i_ + len > g_.size()) len = g_.size() - i_;
    const std::string_view ch = g_.substr(i_, len);
    i_ += len;
    return ch;
  }

  static char32_t code_point(std::string_view ch) {
    if (ch.size() == 1) return static_cast<unsigned char>(ch[0]);
    std::string padded(ch);
    padded.resize(4, '\x80');
    return text::decode(padded, 0).cp;
  }

  // The regex text for one literal character.
  static std::string escaped(std::string_view ch) {
    if (ch.size() != 1) return std::string(ch);
    const char c = ch[0];
    const auto b = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || b >= 0x80) return std::string(ch);
    if (b < 0x20 || b == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x{%02x}", static_cast<unsigned>(b));
      return buf;
    }
    return std::string{'\\', c};
  }

  void literal(std::string_view ch) { out_ += escaped(ch); }

  std::string_view g_;
  std::size_t i_ = 0;
  bool in_alternation_ = false;
  std::string out_;
};

// The regular expression of a glob, or the error text of the translation.
inline Result<std::string, std::string> glob_regex(std::string_view glob) { return GlobTranslator(glob).run(); }

// The former Glob: the error text of a refused glob, or the compiled expression.
inline Result<regex::Regex, std::string> compile_glob(std::string_view glob) {
  auto pattern = glob_regex(glob);
  if (!pattern) return make_error(std::move(pattern).error());
  return regex::Regex::compile(pattern.value());
}

}  // namespace quillmark::match::oracle
