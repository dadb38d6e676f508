#define PCRE2_CODE_UNIT_WIDTH 8
#include "regex/linear.hpp"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "regex/char_oracle.hpp"
#include "regex/linear_program.hpp"
#include "regex/linear_syntax.hpp"
#include "regex/regex_impl.hpp"
#include "text/utf8.hpp"
#include "util/per_thread.hpp"

namespace quillmark::regex {

namespace {

using detail::AssertKind;
using detail::CharOracle;
using detail::Inst;
using detail::Program;

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
constexpr std::size_t kSkipBytesPerUnit = 8;

// A set of small integers with constant-time insert, lookup and clear.
class SparseSet {
 public:
  // Makes room for values below `capacity`, emptying the set.
  void reserve(std::size_t capacity) {
    if (dense_.size() < capacity) {
      dense_.resize(capacity);
      sparse_.resize(capacity);
    }
    size_ = 0;
  }
  bool contains(std::uint32_t v) const { return sparse_[v] < size_ && dense_[sparse_[v]] == v; }
  void insert(std::uint32_t v) {
    sparse_[v] = static_cast<std::uint32_t>(size_);
    dense_[size_++] = v;
  }
  void clear() { size_ = 0; }

 private:
  std::vector<std::uint32_t> dense_;
  std::vector<std::uint32_t> sparse_;
  std::size_t size_ = 0;
};

// The threads at one position: the states visited there, and in priority order the Char and
// Match instructions threads wait at, each with its row of slots (where its match began, and
// ended once it reaches Match).
struct ThreadList {
  SparseSet visited;
  std::vector<std::uint32_t> waiting;
  std::vector<std::size_t> slots;  // rows x slots per row

  void reserve(const Program& p) {
    visited.reserve(p.states);
    waiting.clear();
    waiting.reserve(p.rows);
    const std::size_t need = static_cast<std::size_t>(p.rows) * p.slots;
    if (slots.size() < need) slots.resize(need);
  }
  void clear() {
    visited.clear();
    waiting.clear();
  }
};

// One entry of the closure walk's stack: a thread to follow at (pc, k), or a slot to put back
// as it was once the threads after a Save are followed. Two words, written and read whole.
struct Frame {
  static constexpr std::uint64_t kRestore = std::uint64_t{1} << 63;
  std::uint64_t head;   // pc << 32 | k, or kRestore | slot
  std::uint64_t value;  // the slot's old value
};

// The scratch space of the searches of one thread, grown to the largest program searched on
// it: in proportion to that program, whatever the text.
struct Scratch {
  ThreadList current;
  ThreadList next;
  std::vector<Frame> stack;
  std::vector<std::size_t> slots;  // the slots of the thread being followed
  std::vector<std::size_t> fresh;  // every slot unset
  // Per chain (see Program::chain): the step that last saw a thread in it, and its copy.
  std::vector<std::uint64_t> chain_step;
  std::vector<std::uint32_t> chain_link;
  std::uint64_t step = 0;
  bool busy = false;

  void reserve(const Program& p) {
    current.reserve(p);
    next.reserve(p);
    stack.clear();
    slots.assign(p.slots, kUnset);
    fresh.assign(p.slots, kUnset);
    if (chain_step.size() < p.chains) {
      chain_step.resize(p.chains, 0);
      chain_link.resize(p.chains, 0);
    }
  }
};


}  // namespace

struct LinearMatcher::Impl {
  Program program;
  std::vector<std::shared_ptr<const CharOracle>> tests;
  std::size_t engine_tests = 0;

  // The bytes a match can start at, and whether any byte cannot (set up at compile); the ASCII
  // ones when there are at most three, for a scan a word at a time.
  bool can_skip = false;
  std::array<bool, 256> start_byte{};
  std::vector<unsigned char> few_start_bytes;
  std::vector<unsigned char> few_second_bytes;
  // The tests of the first characters that every match begins with (at most eight): a start
  // whose characters fail them begins no match.
  std::vector<std::uint32_t> prefix;
  // The prefix tests as one pattern for the engine, compiled with its JIT, whose search finds
  // the next start that passes them far faster than a byte-by-byte scan; null where the prefix
  // is empty or holds a long item.
  pcre2_code* prefix_code = nullptr;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { pcre2_code_free(prefix_code); }

  void find_starts();
  void find_prefix();
  void find_second_bytes();
  void compile_prefix();

  // The first position at or after `at` whose byte can begin a match; the end of the text when
  // there is none. With at most three ASCII bytes that can begin one (and, where the prefix has
  // a second test that at most three ASCII bytes pass, those too), eight positions are passed
  // over at once when none of them holds such a byte followed by such a byte and no byte past
  // ASCII.
  std::size_t next_start_byte(std::string_view text, std::size_t at) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t end = text.size();
    while (at < end) {
      if (!few_start_bytes.empty() && end - at >= 9) {
        std::uint64_t word = 0;
        std::uint64_t after = 0;
        std::memcpy(&word, bytes + at, 8);
        std::memcpy(&after, bytes + at + 1, 8);
        const std::uint64_t first = any_of_bytes(word, few_start_bytes);
        const std::uint64_t second = few_second_bytes.empty() ? kHigh : any_of_bytes(after, few_second_bytes);
        if (((first & second) | ((word | after) & kHigh)) == 0) {
          at += 8;
          continue;
        }
      }
      for (const std::size_t stop = std::min(at + 8, end); at < stop; ++at) {
        if (start_byte[bytes[at]]) return at;
      }
    }
    return end;
  }

  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The high bit of each byte of `word` that equals one of `wanted` (and perhaps of a byte after
  // such a one: callers look at flagged bytes one by one).
  static std::uint64_t any_of_bytes(std::uint64_t word, const std::vector<unsigned char>& wanted) {
    std::uint64_t hit = 0;
    for (const unsigned char b : wanted) {
      const std::uint64_t x = word ^ (kOnes * b);
      hit |= (x - kOnes) & ~x & kHigh;
    }
    return hit;
  }

  // The first start at or after `at` whose characters pass the prefix tests, found by the
  // engine; the end of the text when there is none, nullopt when the engine failed (then no
  // start is known).
  std::optional<std::size_t> next_prefix_start(std::string_view text, std::size_t at) const {
    if (at >= text.size()) return text.size();
    pcre2_match_data* data = detail::match_data(1);
    const int rc = detail::run(prefix_code, text, at, PCRE2_NO_UTF_CHECK, data);
    if (rc > 0) return pcre2_get_ovector_pointer(data)[0];
    if (rc == PCRE2_ERROR_NOMATCH) return text.size();
    return std::nullopt;
  }

  // Whether the characters from `at` pass the prefix tests.
  bool prefix_holds(std::string_view text, std::size_t at, SearchWork& work, std::uint64_t& charged) const {
    for (const std::uint32_t t : prefix) {
      if (at >= text.size()) return false;
      const text::Decoded d = text::decode(text, at);
      if (!accepts(t, d.cp, work, charged)) return false;
      at += d.len;
    }
    return true;
  }

  // Whether test `t` takes `c`: directly for ASCII and for tests the engine does not decide,
  // else from the analysis's cache, asking the engine (and charging the call) on a miss.
  bool accepts(std::uint32_t t, char32_t c, SearchWork& work, std::uint64_t& charged) const {
    const CharOracle& oracle = *tests[t];
    if (c < 0x80 || !oracle.asks_engine()) return oracle.accepts_directly(c);
    if (const std::optional<bool> known = work.chars.find(oracle.serial(), c)) return *known;
    const bool yes = oracle.ask_engine(c);
    work.chars.insert(oracle.serial(), c, yes);
    charged += oracle.ask_cost();
    return yes;
  }

  bool is_word(std::uint32_t t, std::string_view text, std::size_t at, bool before, SearchWork& work,
               std::uint64_t& charged) const {
    if (before ? at == 0 : at >= text.size()) return false;
    return accepts(t, before ? text::decode_before(text, at).cp : text::decode(text, at).cp, work, charged);
  }

  bool holds(const Inst& inst, std::string_view text, std::size_t at, SearchWork& work, std::uint64_t& charged) const {
    switch (inst.assertion) {
      case AssertKind::TextStart:
        return at == 0;
      case AssertKind::TextEnd:
        return at == text.size();
      case AssertKind::EndOrFinalLF:
        return at == text.size() || (at + 1 == text.size() && text[at] == '\n');
      case AssertKind::LineStart:
        return at == 0 || text[at - 1] == '\n';
      case AssertKind::LineEnd:
        return at == text.size() || text[at] == '\n';
      case AssertKind::WordBoundary:
        return is_word(inst.arg, text, at, true, work, charged) != is_word(inst.arg, text, at, false, work, charged);
      case AssertKind::NotWordBoundary:
        return is_word(inst.arg, text, at, true, work, charged) == is_word(inst.arg, text, at, false, work, charged);
    }
    return false;
  }
};

// The first characters a match can begin with: the Char tests reachable from the start without
// consuming. A pattern that can match without consuming anything may start anywhere.
void LinearMatcher::Impl::find_starts() {
  const Program& p = program;
  std::vector<bool> seen(p.insts.size(), false);
  std::vector<std::uint32_t> todo = {p.start};
  std::vector<std::uint32_t> first;
  while (!todo.empty()) {
    const std::uint32_t pc = todo.back();
    todo.pop_back();
    if (seen[pc]) continue;
    seen[pc] = true;
    const Inst& inst = p.insts[pc];
    switch (inst.op) {
      case Inst::Op::Match:
        return;  // can_skip stays false
      case Inst::Op::Char:
        first.push_back(inst.arg);
        break;
      case Inst::Op::Split:
      case Inst::Op::IterEnd:
        todo.push_back(inst.next);
        todo.push_back(inst.alt);
        break;
      default:
        todo.push_back(inst.next);
        break;
    }
  }
  std::sort(first.begin(), first.end());
  first.erase(std::unique(first.begin(), first.end()), first.end());
  for (std::size_t b = 0; b < 256; ++b) {
    if (b >= 0xC0) {
      start_byte[b] = true;  // a character past ASCII: tried
    } else if (b < 0x80) {
      for (const std::uint32_t t : first) {
        start_byte[b] = start_byte[b] || tests[t]->accepts_directly(static_cast<char32_t>(b));
      }
    }
  }
  can_skip = true;
  for (std::size_t b = 0; b < 0x80; ++b) {
    if (start_byte[b]) few_start_bytes.push_back(static_cast<unsigned char>(b));
  }
  if (few_start_bytes.size() > 3) few_start_bytes.clear();
}

// The Char tests on the one way from the start that every match takes first, through the
// instructions that consume nothing and do not branch; assertions there are passed over (the
// prefix is a test every match must pass, not the whole of what it must).
void LinearMatcher::Impl::find_prefix() {
  constexpr std::size_t kMaxPrefix = 8;
  const Program& p = program;
  std::uint32_t pc = p.start;
  for (std::size_t steps = 0; steps < p.insts.size() && prefix.size() < kMaxPrefix; ++steps) {
    const Inst& inst = p.insts[pc];
    if (inst.op == Inst::Op::Char) {
      prefix.push_back(inst.arg);
    } else if (inst.op != Inst::Op::Save && inst.op != Inst::Op::Assert && inst.op != Inst::Op::Jump &&
               inst.op != Inst::Op::IterStart) {
      return;
    }
    pc = inst.next;
  }
}

// The prefix as an engine pattern: each test's item with its own case flag, one after another.
// Only as many tests are taken as hold kPrefixCodeBytes of compiled code together, so that the
// engine's work at each start it tries stays that of a few small tests, whatever the items (an
// item under (?i) may compile to far more than it is written with).
void LinearMatcher::Impl::compile_prefix() {
  constexpr std::size_t kPrefixCodeBytes = 128;
  constexpr std::size_t kPlainTestBytes = 4;  // a literal or a dot
  std::string pattern;
  std::size_t code = 0;
  for (const std::uint32_t t : prefix) {
    const CharOracle& oracle = *tests[t];
    const detail::CharTest& test = oracle.test();
    code += test.kind == detail::CharTest::Kind::Pcre ? oracle.item_size() : kPlainTestBytes;
    if (code > kPrefixCodeBytes) break;
    switch (test.kind) {
      case detail::CharTest::Kind::Literal: {
        char item[24];
        std::snprintf(item, sizeof item, "(?-i:\\x{%X})", static_cast<unsigned>(test.cp));
        pattern += item;
        break;
      }
      case detail::CharTest::Kind::Any: pattern += "(?s:.)"; break;
      case detail::CharTest::Kind::AnyButNewline: pattern += "(?-s:.)"; break;
      case detail::CharTest::Kind::Pcre: pattern += (test.caseless ? "(?i:" : "(?-i:") + test.text + ")"; break;
    }
  }
  if (pattern.empty()) return;
  int error = 0;
  PCRE2_SIZE offset = 0;
  prefix_code = detail::compile_engine(pattern, 0, PCRE2_JIT_COMPLETE, error, offset);
}

// The ASCII bytes that the prefix's second test passes, when there are at most three and the
// first test is the only way a match begins (so few_start_bytes is its set).
void LinearMatcher::Impl::find_second_bytes() {
  if (prefix.size() < 2 || few_start_bytes.empty()) return;
  for (char32_t b = 0; b < 0x80; ++b) {
    if (tests[prefix[1]]->accepts_directly(b)) few_second_bytes.push_back(static_cast<unsigned char>(b));
  }
  if (few_second_bytes.size() > 3) few_second_bytes.clear();
}

Result<LinearMatcher, std::string> LinearMatcher::compile(std::string_view pattern,
                                                          const detail::Translation& translation, EngineCounts counts,
                                                          std::size_t max_states, std::size_t shown_from) {
  auto parsed = detail::parse_linear(pattern, translation, shown_from);
  if (!parsed) return make_error(std::move(parsed).error());
  detail::Syntax& syntax = parsed.value();
  // States are (instruction, k) pairs, at least one for every instruction: a program with more
  // instructions than `max_states` is refused before it is built.
  const std::string too_large = "pattern is too large: it expands to more than " + std::to_string(max_states) + " states";
  if (detail::program_size(syntax) > max_states) return make_error(too_large);
  if (counts.captures != syntax.captures || counts.backrefs != 0) {
    return make_error(std::string("this pattern cannot be matched exactly in linear time"));
  }

  auto impl = std::make_shared<Impl>();
  impl->program = detail::build_program(syntax);
  if (impl->program.states > max_states) return make_error(too_large);
  for (const detail::CharTest& test : syntax.tests) {
    std::shared_ptr<const CharOracle> oracle = CharOracle::shared(test);
    // Each item is compiled and its ASCII answers tabled now, so an item the engine would not
    // take alone is refused here rather than met during a search.
    if (!oracle->prepare()) {
      return make_error("the item `" + oracle->test().text + "` cannot be matched exactly in linear time");
    }
    if (oracle->asks_engine()) ++impl->engine_tests;
    impl->tests.push_back(std::move(oracle));
  }
  impl->find_starts();
  impl->find_prefix();
  impl->find_second_bytes();
  impl->compile_prefix();
  return LinearMatcher(std::move(impl));
}

Result<LinearMatcher, std::string> LinearMatcher::compile(std::string_view pattern, std::size_t max_states,
                                                          std::size_t shown_from) {
  const detail::Translation translation = detail::translate_pattern(pattern);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = detail::compile_engine(translation.text, 0, 0, error_code, error_offset);
  if (code == nullptr) return make_error(std::string("this pattern cannot be matched exactly in linear time"));
  const EngineCounts counts = detail::engine_counts(code);
  pcre2_code_free(code);
  return compile(pattern, translation, counts, max_states, shown_from);
}

std::size_t LinearMatcher::instructions() const { return impl_->program.insts.size(); }

std::size_t LinearMatcher::engine_tests() const { return impl_->engine_tests; }

std::size_t LinearMatcher::compiled_size() const {
  std::size_t size = impl_->prefix_code == nullptr ? 0 : detail::code_size(impl_->prefix_code);
  for (const auto& test : impl_->tests) size += test->compiled_size();
  return size;
}

namespace {

// Copies a thread's `n` slots. Every program has two (where the match began and ended): copied
// as two words, not by a call to memmove, which is made twice for every thread added and took
// about a tenth of a search's time (more with the Windows runtime's memmove).
inline void copy_slots(const std::size_t* from, std::size_t n, std::size_t* to) {
  if (n == 2) {
    to[0] = from[0];
    to[1] = from[1];
  } else {
    std::copy(from, from + n, to);
  }
}

// The Pike VM over one text.
class Search {
 public:
  Search(const Program& program, Scratch& scratch) : p_(program), s_(scratch) {}

  std::size_t visits = 0;

  // Adds the threads that (pc, k) leads to at `at`, following every instruction that does not
  // consume, into `list`, in priority order; `slots` are the thread's slots.
  // Flattened: with the stack's push and the assertion tests inlined, the walk makes no call on
  // its common path, so the lists' and the program's pointers stay in registers. Left to its
  // own heuristics at -O2, GCC calls out for each push and the walk takes twice as long.
  template <typename Holds>
  [[gnu::flatten]] void closure(ThreadList& list, std::uint32_t start, std::size_t at, const std::size_t* slots,
                                const Holds& holds) {
    std::vector<std::size_t>& cur = s_.slots;
    copy_slots(slots, p_.slots, cur.data());
    std::vector<Frame>& stack = s_.stack;
    stack.push_back({static_cast<std::uint64_t>(start) << 32, 0});
    while (!stack.empty()) {
      const Frame f = stack.back();
      stack.pop_back();
      if ((f.head & Frame::kRestore) != 0) {
        cur[f.head & 0xFFFFFFFF] = f.value;
        continue;
      }
      // Follow the preferred way at once; the other ways wait on the stack.
      std::uint32_t pc = static_cast<std::uint32_t>(f.head >> 32);
      std::uint32_t k = static_cast<std::uint32_t>(f.head);
      while (true) {
        const std::uint32_t state = p_.state(pc, k);
        if (list.visited.contains(state)) break;
        list.visited.insert(state);
        ++visits;
        const Inst& inst = p_.insts[pc];
        if (inst.op == Inst::Op::Char || inst.op == Inst::Op::Match) {
          list.waiting.push_back(pc);
          copy_slots(cur.data(), p_.slots, list.slots.data() + static_cast<std::size_t>(p_.row[pc]) * p_.slots);
          break;
        }
        if (inst.op == Inst::Op::Assert) {
          if (!holds(inst, at)) break;
        } else if (inst.op == Inst::Op::Split) {
          stack.push_back({static_cast<std::uint64_t>(inst.alt) << 32 | k, 0});
        } else if (inst.op == Inst::Op::Save) {
          stack.push_back({Frame::kRestore | inst.arg, cur[inst.arg]});
          cur[inst.arg] = at;
        } else if (inst.op == Inst::Op::IterStart) {
          ++k;
        } else if (inst.op == Inst::Op::IterEnd) {
          // An iteration that consumed nothing leaves the loop; any other loops again.
          if (k > 0) {
            --k;
            pc = inst.alt;
            continue;
          }
        }
        pc = inst.next;
      }
    }
  }

  const std::size_t* row(const ThreadList& list, std::uint32_t pc) const {
    return list.slots.data() + static_cast<std::size_t>(p_.row[pc]) * p_.slots;
  }

 private:
  const Program& p_;
  Scratch& s_;
};

// Marks the thread's scratch in use for one search; a search that starts while another runs on
// the same thread (a callback searching again) gets scratch of its own.
class ScratchLease {
 public:
  ScratchLease() : shared_(per_thread<Scratch>()) {
    if (shared_.busy) {
      own_ = std::make_unique<Scratch>();
    } else {
      shared_.busy = true;
    }
  }
  ~ScratchLease() {
    if (!own_) shared_.busy = false;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& get() { return own_ ? *own_ : shared_; }

 private:
  Scratch& shared_;
  std::unique_ptr<Scratch> own_;
};

}  // namespace

std::optional<Match> LinearMatcher::search(std::string_view text, std::size_t from, PatternAccount& budget) const {
  const Impl& m = *impl_;
  SearchWork& work = budget.work();
  if (from > text.size()) return std::nullopt;
  // A unit for the call itself, so that many searches of short texts are counted too.
  if (!work.units.spend(1)) {
    budget.stop();
    return std::nullopt;
  }
  const Program& p = m.program;

  ScratchLease lease;
  Scratch& s = lease.get();
  s.reserve(p);
  ThreadList* current = &s.current;
  ThreadList* next = &s.next;
  Search vm(p, s);
  std::uint64_t charged = 0;  // engine calls of character tests since the last spend
  const auto holds = [&](const Inst& inst, std::size_t at) { return m.holds(inst, text, at, work, charged); };

  std::optional<Match> best;
  bool stopped = false;  // the work ran out, or the engine failed
  std::size_t at = from;
  while (true) {
    if (!best) {
      if (current->waiting.empty() && m.can_skip) {
        // On to the next start whose byte can begin a match and whose characters pass the
        // prefix tests: a unit for every 8 bytes passed over and for every start refused.
        const std::size_t skipped_from = at;
        std::uint64_t refused = 0;
        if (m.prefix_code != nullptr) {
          // The engine finds the start; it may test the whole prefix at every byte passed over.
          // When it fails no start is known, and the pattern stops.
          const std::optional<std::size_t> start = m.next_prefix_start(text, at);
          if (!start) {
            stopped = true;
            break;
          }
          at = *start;
          refused = at - skipped_from;
        } else {
          // The engine's answers are paid for as they come, so that a spent allowance ends the
          // scan where it runs out rather than at the end of the text.
          while ((at = m.next_start_byte(text, at)) < text.size() && !m.prefix_holds(text, at, work, charged)) {
            at += text::decode(text, at).len;
            ++refused;
            if (charged != 0 && !work.units.spend(std::exchange(charged, 0))) {
              stopped = true;
              break;
            }
          }
          if (stopped) break;
        }
        if (!work.units.spend((at - skipped_from + kSkipBytesPerUnit - 1) / kSkipBytesPerUnit + refused + charged)) {
          stopped = true;
          break;
        }
        charged = 0;
        if (at >= text.size()) break;  // a match needs a character to start with
        current->clear();
      }
      vm.closure(*current, p.start, at, s.fresh.data(), holds);
    }
    if (current->waiting.empty()) {
      // No thread alive: the threads that started here are paid for (at the end of the text
      // too), then on to the next start, if there is one.
      if (!best && !work.units.spend(1 + vm.visits + charged)) {
        stopped = true;
        break;
      }
      vm.visits = 0;
      charged = 0;
      if (best || at >= text.size()) break;
      at += text::decode(text, at).len;
      current->clear();
      continue;
    }

    char32_t c = 0;
    std::size_t len = 0;
    if (at < text.size()) {
      const text::Decoded d = text::decode(text, at);
      c = d.cp;
      len = d.len;
    }
    std::size_t stepped = 0;
    ++s.step;
    for (const std::uint32_t pc : current->waiting) {
      ++stepped;
      const Inst& inst = p.insts[pc];
      if (inst.op == Inst::Op::Match) {
        const std::size_t* r = vm.row(*current, pc);
        best = Match{r[0], r[1]};
        break;  // the threads after it have lower priority
      }
      if (const std::uint32_t chain = p.chain[pc]; chain != detail::kNoChain) {
        if (s.chain_step[chain] == s.step && s.chain_link[chain] >= p.link[pc]) continue;  // dominated
        s.chain_step[chain] = s.step;
        s.chain_link[chain] = p.link[pc];
      }
      if (len != 0 && m.accepts(inst.arg, c, work, charged)) {
        vm.closure(*next, inst.next, at + len, vm.row(*current, pc), holds);
      }
    }
    if (!work.units.spend(1 + stepped + vm.visits + charged)) {
      stopped = true;
      break;
    }
    vm.visits = 0;
    charged = 0;
    std::swap(current, next);
    next->clear();
    if (at >= text.size()) break;
    at += len;
  }
  current->clear();
  next->clear();
  if (stopped) {
    budget.stop();
    return std::nullopt;
  }
  return best;
}

}  // namespace quillmark::regex
