// GlobProgram: the compiled form of one glob, matched against a whole path by simulating the
// glob's automaton over the path's characters. Every thread of the simulation stands at one
// instruction and a set holds each instruction once, so a match costs at most the path's
// length times the program's size, whatever the glob, and the program is a few words per
// character of the glob. Threads behind a star that every match passes are dropped once one
// stands at it (the star alone finds all they could), so that for the usual glob a match
// costs the path's length times the longest stretch between two stars.
// Thread safety: immutable after Builder::finish(); matching may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::match {

class GlobProgram {
 public:
  // Appends the parts of a glob, left to right. Groups do not nest.
  class Builder {
   public:
    void literal(char32_t c);
    // One character, whatever it is.
    void any();
    // Any run of characters, the empty one included.
    void star();
    // Nothing, or any run of characters that ends with '/': the leading directories that a
    // whole `**` component spans.
    void optional_directories();
    // One character in (or, negated, not in) the inclusive ranges.
    void char_class(bool negated, const std::vector<std::pair<char32_t, char32_t>>& ranges);
    // An alternation: open_group(), the first alternative, then next_alternative() before each
    // further one, and close_group().
    void open_group();
    void next_alternative();
    void close_group();
    GlobProgram finish();

   private:
    std::vector<std::uint32_t> code_;
    std::size_t group_start_ = 0;
    std::vector<std::size_t> alternatives_;  // starts of the open group's alternatives
    std::vector<std::size_t> exits_;         // the jumps that end all but its last
  };

  // Whether the glob matches the whole of `path`, which must be valid UTF-8.
  bool matches(std::string_view path) const;

 private:
  explicit GlobProgram(std::vector<std::uint32_t> code) : code_(std::move(code)) {}

  // Adds the instruction at `pc` to `threads` with every instruction that it reaches without
  // consuming a character, each once per step (`seen` holds the step's mark).
  void add_thread(std::vector<std::uint32_t>& threads, std::uint32_t pc, std::vector<std::uint32_t>& seen,
                  std::uint32_t mark, std::vector<std::uint32_t>& pending) const;
  // Whether the consuming instruction at `pc` takes `c`.
  bool takes(std::uint32_t pc, char32_t c) const;
  // The instruction after the consuming one at `pc`.
  std::uint32_t after(std::uint32_t pc) const;
  // Drops the threads that stand before the last STAR that every match passes, if one has a
  // thread.
  void drop_behind_last_star(std::vector<std::uint32_t>& threads) const;

  std::vector<std::uint32_t> code_;
};

}  // namespace quillmark::match
