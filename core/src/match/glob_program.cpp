#include "match/glob_program.hpp"

#include <algorithm>

#include "text/utf8.hpp"
#include "util/result.hpp"

// The program is one array of 32-bit words. An instruction's word holds its operation in the
// low three bits and an argument above them; some are followed by more words:
//   CHAR c       the character c
//   ANY          any character
//   STAR e       any character, staying at the STAR; or go on without consuming. The argument
//                is kEveryMatch when every match passes the STAR (it stands in no group)
//   CLASS n      followed by n ranges, two words each (low, high); the argument is n * 2 plus
//                one when the class is negated
//   SPLIT n      followed by n targets: go on at each without consuming
//   JUMP t       go on at t without consuming
//   MATCH        the end of the glob
// The simulation keeps the set of instructions that threads stand at, each at most once, and
// steps all of them over each character of the path. Control only moves forward (but for a
// STAR's loop), so every way from an instruction before a kEveryMatch STAR to the end passes
// that STAR: once a thread stands at it, the threads behind it can only find matches that it
// finds too, and are dropped. Only the threads from the last such STAR on are kept, which
// makes a glob of stars and short stretches cost the path's length times the longest stretch.

namespace quillmark::match {

namespace {

enum Op : std::uint32_t { CHAR, ANY, STAR, CLASS, SPLIT, JUMP, MATCH };

constexpr unsigned kOpBits = 3;
constexpr std::uint32_t kOpMask = (1u << kOpBits) - 1;
// Arguments (characters, counts, targets) must fit above the operation.
constexpr std::uint32_t kMaxArgument = ~std::uint32_t{0} >> kOpBits;
constexpr std::uint32_t kEveryMatch = 1;

std::uint32_t word(Op op, std::size_t argument = 0) {
  if (argument > kMaxArgument) fatal("glob program: glob too large");
  return static_cast<std::uint32_t>(argument) << kOpBits | op;
}

// A place in the program, as a SPLIT's target word.
std::uint32_t target(std::size_t pc) {
  if (pc > kMaxArgument) fatal("glob program: glob too large");
  return static_cast<std::uint32_t>(pc);
}

Op op_of(std::uint32_t w) { return static_cast<Op>(w & kOpMask); }
std::uint32_t argument_of(std::uint32_t w) { return w >> kOpBits; }

}  // namespace

void GlobProgram::Builder::literal(char32_t c) { code_.push_back(word(CHAR, c)); }

void GlobProgram::Builder::any() { code_.push_back(word(ANY)); }

void GlobProgram::Builder::star() { code_.push_back(word(STAR, alternatives_.empty() ? kEveryMatch : 0)); }

void GlobProgram::Builder::optional_directories() {
  // SPLIT to after the directories, or on to STAR '/'.
  const std::size_t at = code_.size();
  code_.insert(code_.end(), {word(SPLIT, 2), target(at + 5), target(at + 3), word(STAR), word(CHAR, '/')});
}

void GlobProgram::Builder::char_class(bool negated, const std::vector<std::pair<char32_t, char32_t>>& ranges) {
  code_.push_back(word(CLASS, ranges.size() * 2 + (negated ? 1 : 0)));
  for (const auto& [low, high] : ranges) {
    code_.push_back(static_cast<std::uint32_t>(low));
    code_.push_back(static_cast<std::uint32_t>(high));
  }
}

void GlobProgram::Builder::open_group() {
  group_start_ = code_.size();
  alternatives_.assign(1, group_start_);
  exits_.clear();
}

void GlobProgram::Builder::next_alternative() {
  exits_.push_back(code_.size());
  code_.push_back(word(JUMP));  // to the end of the group, set by close_group()
  alternatives_.push_back(code_.size());
}

void GlobProgram::Builder::close_group() {
  // The SPLIT goes in front of the alternatives, which moves them by its size. Nothing inside
  // a group refers to a place in the program but its exit jumps, set here.
  const std::size_t shift = 1 + alternatives_.size();
  std::vector<std::uint32_t> split{word(SPLIT, alternatives_.size())};
  for (const std::size_t start : alternatives_) split.push_back(target(start + shift));
  code_.insert(code_.begin() + static_cast<std::ptrdiff_t>(group_start_), split.begin(), split.end());
  const std::size_t end = code_.size();
  for (const std::size_t exit : exits_) code_[exit + shift] = word(JUMP, end);
  alternatives_.clear();
  exits_.clear();
}

GlobProgram GlobProgram::Builder::finish() {
  code_.push_back(word(MATCH));
  code_.shrink_to_fit();
  return GlobProgram(std::move(code_));
}

bool GlobProgram::takes(std::uint32_t pc, char32_t c) const {
  const std::uint32_t w = code_[pc];
  switch (op_of(w)) {
    case CHAR:
      return argument_of(w) == c;
    case ANY:
    case STAR:
      return true;
    case CLASS: {
      const std::uint32_t n = argument_of(w) >> 1;
      bool in = false;
      for (std::uint32_t k = 0; k < n && !in; ++k) in = code_[pc + 1 + 2 * k] <= c && c <= code_[pc + 2 + 2 * k];
      return in != ((argument_of(w) & 1) != 0);
    }
    default:
      return false;
  }
}

std::uint32_t GlobProgram::after(std::uint32_t pc) const {
  const std::uint32_t w = code_[pc];
  if (op_of(w) == STAR) return pc;
  if (op_of(w) == CLASS) return pc + 1 + (argument_of(w) & ~1u);
  return pc + 1;
}

void GlobProgram::add_thread(std::vector<std::uint32_t>& threads, std::uint32_t pc, std::vector<std::uint32_t>& seen,
                             std::uint32_t mark, std::vector<std::uint32_t>& pending) const {
  pending.push_back(pc);
  while (!pending.empty()) {
    const std::uint32_t at = pending.back();
    pending.pop_back();
    if (seen[at] == mark) continue;
    seen[at] = mark;
    const std::uint32_t w = code_[at];
    switch (op_of(w)) {
      case JUMP:
        pending.push_back(argument_of(w));
        break;
      case SPLIT:
        for (std::uint32_t k = argument_of(w); k > 0; --k) pending.push_back(code_[at + k]);
        break;
      case STAR:
        threads.push_back(at);
        pending.push_back(at + 1);
        break;
      default:
        threads.push_back(at);
        break;
    }
  }
}

void GlobProgram::drop_behind_last_star(std::vector<std::uint32_t>& threads) const {
  std::uint32_t last = 0;
  for (const std::uint32_t pc : threads) {
    if (code_[pc] == word(STAR, kEveryMatch)) last = std::max(last, pc);
  }
  if (last == 0) return;
  threads.erase(std::remove_if(threads.begin(), threads.end(), [last](std::uint32_t pc) { return pc < last; }),
                threads.end());
}

bool GlobProgram::matches(std::string_view path) const {
  std::vector<std::uint32_t> seen(code_.size(), 0);
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> pending;
  std::uint32_t mark = 1;
  add_thread(current, 0, seen, mark, pending);
  drop_behind_last_star(current);
  for (std::size_t i = 0; i < path.size() && !current.empty();) {
    const text::Decoded d = text::decode(path, i);
    i += d.len;
    ++mark;
    next.clear();
    for (const std::uint32_t pc : current) {
      if (takes(pc, d.cp)) add_thread(next, after(pc), seen, mark, pending);
    }
    drop_behind_last_star(next);
    current.swap(next);
  }
  for (const std::uint32_t pc : current) {
    if (op_of(code_[pc]) == MATCH) return true;
  }
  return false;
}

}  // namespace quillmark::match
