#include "regex/verbose.hpp"

#include <optional>

namespace quillmark::regex::detail {

namespace {

// Option letters PCRE2 accepts in an inline flag group.
bool is_flag_letter(char c) {
  switch (c) {
    case 'i': case 'm': case 'n': case 's': case 'x': case 'J': case 'U': case '^': case '-':
      return true;
    default:
      return false;
  }
}

class Scanner {
 public:
  explicit Scanner(std::string_view p) : p_(p) {}

  VerboseExpansion run() {
    while (i_ < p_.size()) step();
    out_.text.append(p_.substr(copied_));
    return std::move(out_);
  }

 private:
  void step() {
    const char c = p_[i_];
    if (c == '\\') {
      escape();
    } else if (c == '[') {
      skip_class();
    } else if (c == '#' && extended_) {
      skip_line_comment();
    } else if (c == '(') {
      open_group();
    } else if (c == ')') {
      if (!saved_.empty()) {
        extended_ = saved_.back();
        saved_.pop_back();
      }
      ++i_;
    } else {
      ++i_;
    }
  }

  // `\Q...\E` quotes everything up to `\E` (or the end); any other escape covers one byte,
  // which is enough because no byte of a multi-byte character is an ASCII metacharacter.
  void escape() {
    if (i_ + 1 < p_.size() && p_[i_ + 1] == 'Q') {
      const std::size_t end = p_.find("\\E", i_ + 2);
      i_ = end == std::string_view::npos ? p_.size() : end + 2;
    } else {
      i_ += 2;
    }
  }

  void skip_line_comment() {
    const std::size_t nl = p_.find('\n', i_);
    i_ = nl == std::string_view::npos ? p_.size() : nl + 1;
  }

  // A class: an optional '^', a ']' right after the opening is literal, escapes and POSIX
  // classes such as [:alpha:] are skipped whole; the class ends at the next ']'.
  void skip_class() {
    ++i_;
    if (i_ < p_.size() && p_[i_] == '^') ++i_;
    if (i_ < p_.size() && p_[i_] == ']') ++i_;
    while (i_ < p_.size()) {
      const char c = p_[i_];
      if (c == '\\') {
        escape();
      } else if (c == '[' && i_ + 1 < p_.size() && p_[i_ + 1] == ':') {
        const std::size_t end = p_.find(":]", i_ + 2);
        i_ = end == std::string_view::npos ? i_ + 1 : end + 2;
      } else if (c == ']') {
        ++i_;
        return;
      } else {
        ++i_;
      }
    }
  }

  void open_group() {
    if (i_ + 1 < p_.size() && p_[i_ + 1] == '?') {
      if (i_ + 2 < p_.size() && p_[i_ + 2] == '#') {  // (?#comment)
        const std::size_t end = p_.find(')', i_);
        i_ = end == std::string_view::npos ? p_.size() : end + 1;
        return;
      }
      if (flag_group()) return;
    }
    saved_.push_back(extended_);
    ++i_;
  }

  // `(?flags)` changes the options up to the end of the enclosing group; `(?flags:...)` opens a
  // group with them. Returns false when the text at i_ is not a flag group.
  bool flag_group() {
    std::size_t j = i_ + 2;
    while (j < p_.size() && is_flag_letter(p_[j])) ++j;
    if (j >= p_.size() || (p_[j] != ')' && p_[j] != ':')) return false;

    const std::string_view letters = p_.substr(i_ + 2, j - (i_ + 2));
    bool extended = extended_;
    bool negate = false;
    int set_x = 0;
    std::optional<std::size_t> first_set_x;
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char c = letters[k];
      if (c == '^') {
        extended = false;
      } else if (c == '-') {
        negate = true;
      } else if (c == 'x') {
        extended = !negate;
        if (!negate && set_x++ == 0) first_set_x = i_ + 2 + k;
      }
    }
    if (set_x == 1) insert_x_after(*first_set_x);

    if (p_[j] == ':') saved_.push_back(extended_);
    extended_ = extended;
    i_ = j + 1;
    return true;
  }

  void insert_x_after(std::size_t pos) {
    out_.text.append(p_.substr(copied_, pos + 1 - copied_));
    out_.text.push_back('x');
    out_.inserted.push_back(pos + 1);
    copied_ = pos + 1;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::size_t copied_ = 0;  // bytes of the original already appended to out_.text
  bool extended_ = false;
  std::vector<bool> saved_;  // verbose state outside each open group
  VerboseExpansion out_;
};

}  // namespace

VerboseExpansion expand_verbose_flags(std::string_view pattern) { return Scanner(pattern).run(); }

std::size_t original_offset(const VerboseExpansion& expansion, std::size_t expanded_offset) {
  std::size_t shift = 0;
  for (std::size_t k = 0; k < expansion.inserted.size(); ++k) {
    // The k-th added 'x' sits at inserted[k] + k in the expanded text.
    if (expansion.inserted[k] + k < expanded_offset) ++shift;
  }
  return expanded_offset - shift;
}

}  // namespace quillmark::regex::detail
