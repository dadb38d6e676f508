#include "match/glob_set.hpp"

#include <utility>

#include "text/utf8.hpp"

// A glob is compiled into a GlobProgram:
//   `?` -> one character, `*` -> any run of characters (both also match "/"),
//   leading `**/` -> zero or more leading directories, trailing `/**` -> everything below,
//   `/**/` -> zero or more directories in between, a lone `**` -> everything,
//   `[...]` -> a character class, `{a,b}` -> an alternation, `\c` -> the character c.
// Everything else is matched literally.

namespace quillmark::match {

namespace {

constexpr const char* kUnclosedClass = "unclosed character class; missing ']'";
// Far beyond any glob a configuration file can hold; keeps every place in a program within
// what its instructions can address.
constexpr std::size_t kMaxGlobBytes = std::size_t{64} << 20;

class GlobCompiler {
 public:
  explicit GlobCompiler(std::string_view glob) : g_(glob) {}

  Result<GlobProgram, std::string> run() {
    while (i_ < g_.size()) {
      if (auto error = step(); !error.empty()) return make_error(std::move(error));
    }
    if (in_alternation_) return make_error(std::string("unclosed alternate group; missing '}'"));
    return out_.finish();
  }

 private:
  // Compiles the construct at i_; returns an error text, or an empty string.
  std::string step() {
    const char c = g_[i_];
    switch (c) {
      case '*':
        stars();
        return {};
      case '?':
        out_.any();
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
        out_.open_group();
        ++i_;
        return {};
      case ',':
        if (in_alternation_) {
          out_.next_alternative();
        } else {
          out_.literal(',');
        }
        ++i_;
        return {};
      case '}':
        if (!in_alternation_) return "unopened alternate group; missing '{'";
        in_alternation_ = false;
        out_.close_group();
        ++i_;
        return {};
      case '\\':
        if (i_ + 1 >= g_.size()) return "dangling '\\'";
        ++i_;
        out_.literal(code_point(take_char()));
        return {};
      default:
        out_.literal(code_point(take_char()));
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
        out_.star();
        i_ = 2;
      } else {
        out_.optional_directories();
        i_ = 3;
      }
      return;
    }
    while (i_ < g_.size() && g_[i_] == '*') ++i_;
    out_.star();
  }

  // "/" followed by a whole `**` component: `/**` at the end matches everything below,
  // `/**/` zero or more directories.
  void slash() {
    out_.literal('/');
    if (!in_alternation_ && star_pair_at(i_ + 1) && component_end(i_ + 3)) {
      if (i_ + 3 >= g_.size()) {
        out_.star();
        i_ += 3;
      } else {
        out_.optional_directories();
        i_ += 4;
      }
      return;
    }
    ++i_;
  }

  // `[...]`: optional `!` or `^` negation, a `]` right after the opening (and negation) is
  // literal, `a-z` ranges, a backslash escapes the next character.
  std::string char_class() {
    ++i_;
    bool negated = false;
    if (i_ < g_.size() && (g_[i_] == '!' || g_[i_] == '^')) {
      negated = true;
      ++i_;
    }
    std::vector<std::pair<char32_t, char32_t>> ranges;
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
        ranges.emplace_back(code_point(lo), code_point(hi));
      } else {
        ranges.emplace_back(code_point(lo), code_point(lo));
      }
    }
    ++i_;  // ']'
    out_.char_class(negated, ranges);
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
  // glob; a glob that is not valid UTF-8 is refused once it has been read).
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

  std::string_view g_;
  std::size_t i_ = 0;
  bool in_alternation_ = false;
  GlobProgram::Builder out_;
};

// The offset of the first byte of `s` that does not begin a valid UTF-8 character, or npos.
std::size_t invalid_utf8_at(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > s.size() || !text::is_valid_utf8(s.substr(i, len))) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

Result<Glob, std::string> Glob::parse(std::string_view glob) {
  if (glob.size() > kMaxGlobBytes) return make_error("glob too long: more than " + std::to_string(kMaxGlobBytes) + " bytes");
  auto program = GlobCompiler(glob).run();
  if (!program) return make_error(std::move(program).error());
  if (const std::size_t bad = invalid_utf8_at(glob); bad != std::string_view::npos) {
    return make_error("invalid UTF-8 at byte " + std::to_string(bad));
  }
  return Glob(std::string(glob), std::move(program).value());
}

bool Glob::is_match(std::string_view path) const { return text::is_valid_utf8(path) && program_.matches(path); }

Result<GlobSet, std::string> GlobSet::build(std::vector<Glob> globs) { return GlobSet(std::move(globs)); }

bool GlobSet::is_match(std::string_view path) const {
  if (globs_.empty() || !text::is_valid_utf8(path)) return false;
  for (const Glob& g : globs_) {
    if (g.program_.matches(path)) return true;
  }
  return false;
}

}  // namespace quillmark::match
