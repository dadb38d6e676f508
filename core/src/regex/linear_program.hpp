// The program of the linear-time matcher: the syntax tree (linear_syntax.hpp) compiled to the
// instructions of an automaton that tracks where the whole match begins and ends, with counted
// repeats expanded the way the engine expands them (the minimum as plain copies, the rest
// nested optional copies, an unbounded repeat as a loop on the last copy), so both try the same
// paths in the same order.
// A loop whose body can match the empty string stops when an iteration matched nothing, as the
// engine's does: IterStart opens an iteration and IterEnd leaves the loop when nothing was
// consumed since. The matcher tells those iterations apart by a count `k` kept with each
// thread: how many of the innermost such loops around it are in an iteration that began at
// the current position (iterations nest, so those are always the innermost ones).
// Thread safety: immutable once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regex/linear_syntax.hpp"

namespace quillmark::regex::detail {

struct Inst {
  enum class Op : std::uint8_t { Char, Assert, Split, Jump, Save, IterStart, IterEnd, Match };
  Op op = Op::Match;
  AssertKind assertion = AssertKind::TextStart;
  std::uint32_t arg = 0;   // Char: test; Assert: word test; Save: slot
  std::uint32_t next = 0;  // the next instruction; Split: the preferred one; IterEnd: the loop's head
  std::uint32_t alt = 0;   // Split: the other one; IterEnd: the loop's exit (empty iteration)
};

inline constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoChain = 0xFFFFFFFF;

struct Program {
  std::vector<Inst> insts;
  // The matcher's states are (instruction, k) pairs, k up to the number of such loops around
  // the instruction; Char and Match have one state (what follows them does not depend on k).
  std::vector<std::uint32_t> state_base;  // the first state of each instruction
  std::vector<std::uint32_t> depth;       // the loops around each instruction (the largest k)
  std::uint32_t states = 0;
  // Char and Match instructions (the ones a thread waits at) get a row of slots: where the
  // thread's match began and ended.
  std::vector<std::uint32_t> row;  // kNoRow for the others
  std::uint32_t rows = 0;
  std::uint32_t slots = 2;
  std::uint32_t start = 0;
  // The copies of one character in an unbounded counted repeat (X{n,} of a single character
  // test X, n >= 2): `chain[pc]` numbers the repeat (kNoChain elsewhere), `link[pc]` the copy,
  // the loop last. A thread at a later copy can do whatever one at an earlier copy can at the
  // same position (the rest is the same, with fewer characters still required), so when it
  // comes first in priority order the other can never give the match and is dropped.
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> link;
  std::uint32_t chains = 0;

  std::uint32_t state(std::uint32_t pc, std::uint32_t k) const { return state_base[pc] + (row[pc] == kNoRow ? k : 0); }
};

// The number of instructions build_program would make, computed without building (saturating
// far above any bound).
std::uint64_t program_size(const Syntax& syntax);

Program build_program(const Syntax& syntax);

}  // namespace quillmark::regex::detail
