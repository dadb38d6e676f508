/*
 * Turns a parsed pattern tree into the instruction program the Pike VM runs, and predicts that
 * program's size beforehand. program_size uses size_of to count exactly the instructions Builder
 * will emit, saturating so that nested counted repeats cannot wrap. Builder emits instructions in
 * order, each falling through to the next, then patches split, jump and IterEnd targets once the
 * positions they name exist. The final pass in finish gives each instruction its states and
 * records chains of copies of repeated single characters.
 */
#include "regex/linear_program.hpp"

#include <algorithm>

namespace quillmark::regex::detail {

namespace {

// Sizes stop growing here, so sums and products of nested repeat counts cannot overflow 64 bits.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 50;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kSaturated); }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  // Dividing first avoids computing an overflowing product: with a = b = 2^30, a exceeds 2^50 /
  // 2^30 = 2^20, so the result is kSaturated.
  return a > kSaturated / b ? kSaturated : std::min(a * b, kSaturated);
}

// Whether the node can match without consuming a character; assertions consume nothing, so they
// count as nullable.
bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Empty:
    case Node::Kind::Assert:
      return true;
    case Node::Kind::Char:
      return false;
    case Node::Kind::Group:
      return nullable(n.children[0]);
    case Node::Kind::Concat:
      return std::all_of(n.children.begin(), n.children.end(), nullable);
    case Node::Kind::Alternate:
      return std::any_of(n.children.begin(), n.children.end(), nullable);
    case Node::Kind::Repeat:
      return n.min == 0 || nullable(n.children[0]);
  }
  return true;
}

// Instructions of an unbounded loop besides its body: the split, the jump back (a star whose
// body cannot be empty), or IterStart and IterEnd (a body that can).
std::uint64_t loop_overhead(const Node& n) {
  if (nullable(n.children[0])) return 3;
  return n.min == 0 ? 2 : 1;
}

std::uint64_t size_of(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Empty:
      return 0;
    case Node::Kind::Char:
    case Node::Kind::Assert:
      return 1;
    case Node::Kind::Group:
      return size_of(n.children[0]);
    case Node::Kind::Concat:
    case Node::Kind::Alternate: {
      // Every child but the last gets a split before it and a jump after it: a|b|c is 2*2 + 3 = 7
      // instructions.
      std::uint64_t total = n.kind == Node::Kind::Alternate ? 2 * (n.children.size() - 1) : 0;
      for (const Node& c : n.children) total = add(total, size_of(c));
      return total;
    }
    case Node::Kind::Repeat: {
      const std::uint64_t body = size_of(n.children[0]);
      if (n.max == 0) return 0;
      if (n.max == kUnbounded) {
        // The loop body is itself one required copy, so x{3,} has 2 plain copies, then the body
        // and its overhead.
        const std::uint64_t copies = n.min > 0 ? n.min - 1 : 0;
        return add(mul(copies, body), add(body, loop_overhead(n)));
      }
      // Each optional copy carries its own split: a{1,3} is 1 + 2*(1+1) = 5.
      return add(mul(n.min, body), mul(n.max - n.min, add(body, 1)));
    }
  }
  return 0;
}

class Builder {
 public:
  Program run(const Syntax& syntax) {
    // These two Saves bracket the whole match in slots 0 and 1, the two that slots counts.
    emit({Inst::Op::Save, AssertKind::TextStart, 0}, 0);
    node(syntax.root, 0);
    emit({Inst::Op::Save, AssertKind::TextStart, 1}, 0);
    emit({Inst::Op::Match}, 0);
    p_.slots = 2;
    p_.start = 0;
    finish();
    return std::move(p_);
  }

 private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(p_.insts.size()); }

  // Appends `inst` (its `next` set to the instruction after it) at loop depth d.
  std::uint32_t emit(Inst inst, std::uint32_t d) {
    const std::uint32_t pc = here();
    inst.next = pc + 1;
    p_.insts.push_back(inst);
    p_.depth.push_back(d);
    return pc;
  }

  void node(const Node& n, std::uint32_t d) {
    switch (n.kind) {
      case Node::Kind::Empty:
        return;
      case Node::Kind::Char:
        emit({Inst::Op::Char, AssertKind::TextStart, n.test}, d);
        return;
      case Node::Kind::Assert:
        emit({Inst::Op::Assert, n.assertion, n.test}, d);
        return;
      case Node::Kind::Group:
        // Only the whole match is tracked: a group adds no instruction of its own.
        node(n.children[0], d);
        return;
      case Node::Kind::Concat:
        for (const Node& c : n.children) node(c, d);
        return;
      case Node::Kind::Alternate:
        alternate(n, d);
        return;
      case Node::Kind::Repeat:
        repeat(n, d);
        return;
    }
  }

  void alternate(const Node& n, std::uint32_t d) {
    std::vector<std::uint32_t> jumps;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      const bool last = i + 1 == n.children.size();
      // The last child is the final fallback, so it needs no split of its own.
      const std::uint32_t split = last ? 0 : emit({Inst::Op::Split}, d);
      node(n.children[i], d);
      if (!last) {
        jumps.push_back(emit({Inst::Op::Jump}, d));
        // The split's alternative is the start of the next child; the jumps are patched to the end
        // once every child is emitted.
        p_.insts[split].alt = here();
      }
    }
    for (const std::uint32_t j : jumps) p_.insts[j].next = here();
  }

  // A split between taking the item at `take` and skipping to `skip`, in the repeat's order.
  void set_split(std::uint32_t split, std::uint32_t take, std::uint32_t skip, bool greedy) {
    p_.insts[split].next = greedy ? take : skip;
    p_.insts[split].alt = greedy ? skip : take;
  }

  void repeat(const Node& n, std::uint32_t d) {
    const Node& body = n.children[0];
    if (n.max == 0) return;
    if (n.max == kUnbounded) {
      // Only a single-character body with at least two required copies forms a chain: a{3,} links
      // its two plain copies as 0 and 1 and the loop's character as 2.
      const bool chained = n.min >= 2 && body.kind == Node::Kind::Char;
      const std::uint32_t chain = chained ? p_.chains++ : kNoChain;
      for (std::uint32_t i = 1; i < n.min; ++i) {
        if (chained) chain_links_.push_back({here(), chain, i - 1});
        node(body, d);
      }
      if (chained) chain_links_.push_back({here(), chain, n.min - 1});
      loop(body, n.min == 0, n.greedy, d);
      return;
    }
    for (std::uint32_t i = 0; i < n.min; ++i) node(body, d);
    // The optional copies nest: skipping one skips every one after it.
    std::vector<std::uint32_t> splits;
    for (std::uint32_t i = n.min; i < n.max; ++i) {
      splits.push_back(emit({Inst::Op::Split}, d));
      node(body, d);
    }
    // Every skip goes to the end of all copies, which is what makes the optional copies nest.
    for (const std::uint32_t s : splits) set_split(s, s + 1, here(), n.greedy);
  }

  // An unbounded loop over `body`; `optional`: the first iteration may be skipped.
  void loop(const Node& body, bool optional, bool greedy, std::uint32_t d) {
    // A body that can match empty is wrapped in IterStart and IterEnd and emitted one loop level
    // deeper.
    const bool checked = nullable(body);
    const std::uint32_t head = optional ? emit({Inst::Op::Split}, d) : 0;
    const std::uint32_t first = here();
    std::uint32_t end = 0;
    if (checked) {
      emit({Inst::Op::IterStart}, d);
      node(body, d + 1);
      end = emit({Inst::Op::IterEnd}, d + 1);
    } else {
      node(body, d);
      // Without iteration checks, an optional loop returns to its head split, which then chooses
      // between another pass and the exit.
      if (optional) end = emit({Inst::Op::Jump}, d);
    }
    // A required loop needs a split after its body; an optional one reuses the head split for both
    // the first entry and the repeats.
    const std::uint32_t tail = optional ? head : emit({Inst::Op::Split}, d);
    const std::uint32_t exit = here();
    set_split(tail, first, exit, greedy);
    if (checked) {
      // IterEnd continues to the loop's split by `next` and leaves for the exit by `alt`.
      p_.insts[end].next = tail;
      p_.insts[end].alt = exit;
    } else if (optional) {
      p_.insts[end].next = head;
    }
  }

  void finish() {
    const std::size_t n = p_.insts.size();
    p_.chain.assign(n, kNoChain);
    p_.link.assign(n, 0);
    for (const ChainLink& c : chain_links_) {
      p_.chain[c.pc] = c.chain;
      p_.link[c.pc] = c.link;
    }
    p_.state_base.resize(n);
    p_.row.assign(n, kNoRow);
    std::uint32_t states = 0;
    for (std::size_t pc = 0; pc < n; ++pc) {
      const Inst::Op op = p_.insts[pc].op;
      p_.state_base[pc] = states;
      // Char and Match each take one state and a row numbered in program order; any other
      // instruction takes depth+1 states, so an IterEnd at depth 1 takes 2.
      if (op == Inst::Op::Char || op == Inst::Op::Match) {
        p_.row[pc] = p_.rows++;
        states += 1;
      } else {
        states += p_.depth[pc] + 1;
      }
    }
    p_.states = states;
  }

  struct ChainLink {
    std::uint32_t pc;
    std::uint32_t chain;
    std::uint32_t link;
  };

  Program p_;
  std::vector<ChainLink> chain_links_;
};

}  // namespace

// The 3 added are the two Saves and the Match that run emits around the root.
std::uint64_t program_size(const Syntax& syntax) { return add(size_of(syntax.root), 3); }

Program build_program(const Syntax& syntax) { return Builder().run(syntax); }

}  // namespace quillmark::regex::detail
