// Glob and GlobSet: path globs as profiles use them (case-sensitive; `*` and `?` also match
// "/"; `**` as a whole component spans directories; classes, alternation, escapes).
// A glob matches the whole path; a set matches when any of its globs does. A path that is not
// valid UTF-8 matches no glob.
// A glob is compiled into a GlobProgram, a few words per character of its text, and matched
// in time bounded by the path's length times the glob's.
// Thread safety: immutable after construction; matching may run concurrently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "match/glob_program.hpp"
#include "util/result.hpp"

namespace quillmark::match {

class Glob {
 public:
  // Parses a glob; the error text says what is wrong (unclosed class, invalid range, ...).
  static Result<Glob, std::string> parse(std::string_view glob);
  const std::string& text() const { return text_; }
  bool is_match(std::string_view path) const;

 private:
  Glob(std::string text, GlobProgram program) : text_(std::move(text)), program_(std::move(program)) {}
  std::string text_;
  GlobProgram program_;
  friend class GlobSet;
};

class GlobSet {
 public:
  static Result<GlobSet, std::string> build(std::vector<Glob> globs);
  bool is_match(std::string_view path) const;
  bool empty() const { return globs_.empty(); }

 private:
  explicit GlobSet(std::vector<Glob> globs) : globs_(std::move(globs)) {}
  std::vector<Glob> globs_;
};

}  // namespace quillmark::match
