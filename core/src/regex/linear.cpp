#define PCRE2_CODE_UNIT_WIDTH 8
#include "regex/linear.hpp"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "regex/char_oracle.hpp"
#include "regex/linear_program.hpp"
#include "regex/linear_syntax.hpp"
#include "text/utf8.hpp"

namespace quillmark::regex {

namespace {

using detail::AssertKind;
using detail::CharOracle;
using detail::Inst;
using detail::Program;

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
constexpr std::size_t kSkipBytesPerUnit = 8;

// What the engine itself says of the pattern: its capture groups and whether it holds a
// backreference, to cross-check the parse. The options are the ones Regex compiles with.
struct EngineInfo {
  bool compiled = false;
  std::uint32_t captures = 0;
  std::uint32_t backrefs = 0;
};

EngineInfo engine_info(const std::string& translated) {
  EngineInfo info;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) fatal("regex: out of memory creating a compile context");
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  constexpr std::uint32_t options =
      PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                                   &error, &offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) return info;
  info.compiled = true;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &info.captures);
  pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &info.backrefs);
  pcre2_code_free(code);
  return info;
}

// A set of small integers with constant-time insert, lookup and clear.
class SparseSet {
 public:
  void resize(std::size_t capacity) {
    dense_.resize(capacity);
    sparse_.resize(capacity);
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
// Match instructions threads wait at, each with its row of capture slots.
struct ThreadList {
  SparseSet visited;
  std::vector<std::uint32_t> waiting;
  std::vector<std::size_t> slots;  // rows x slots per row

  void resize(const Program& p) {
    visited.resize(p.states);
    waiting.reserve(p.rows);
    slots.resize(static_cast<std::size_t>(p.rows) * p.slots);
  }
  void clear() {
    visited.clear();
    waiting.clear();
  }
};

// One entry of the closure walk's stack: a thread to follow at (pc, k), or a capture slot to
// put back as it was once the threads after a Save are followed. Two words, written and read
// whole.
struct Frame {
  static constexpr std::uint64_t kRestore = std::uint64_t{1} << 63;
  std::uint64_t head;   // pc << 32 | k, or kRestore | slot
  std::uint64_t value;  // the slot's old value
};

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
};

}  // namespace

struct LinearMatcher::Impl {
  Program program;
  std::vector<std::shared_ptr<const CharOracle>> tests;
  std::uint32_t groups = 1;
  // The most characters a match can take; none when the program can loop.
  std::optional<std::size_t> max_chars;
  // The tests of the characters that loops consume, and how many characters the rest of the
  // program can consume at most: a match holds at most `outside_loops` characters that no loop
  // takes (see match_end_bound).
  std::vector<std::uint32_t> loop_tests;
  std::vector<std::uint32_t> outside_tests;  // the tests of the other characters, each once
  std::size_t outside_loops = 0;

  // How a character bounds a match: taken by a loop (no bound), by no test at all (a match
  // ends before it), or only by the rest of the program (a match holds at most outside_loops
  // of those).
  enum class Stop { None, Hard, Counted };
  Stop stop_kind(char32_t c) const {
    auto any_accepts = [this, c](const std::vector<std::uint32_t>& ids) {
      return std::any_of(ids.begin(), ids.end(), [&](std::uint32_t t) { return tests[t]->accepts(c); });
    };
    if (any_accepts(loop_tests)) return Stop::None;
    return any_accepts(outside_tests) ? Stop::Counted : Stop::Hard;
  }
  // stop_kind of each ASCII character, made on first use (make_ascii_stops).
  mutable std::once_flag ascii_stops_once;
  mutable std::array<Stop, 128> ascii_stops{};
  const std::array<Stop, 128>& make_ascii_stops() const {
    std::call_once(ascii_stops_once, [this] {
      for (char32_t a = 0; a < 128; ++a) ascii_stops[a] = stop_kind(a);
    });
    return ascii_stops;
  }

  // The bytes a match can start at: set up on the first search.
  mutable std::once_flag starts_once;
  mutable bool can_skip = false;
  mutable std::array<bool, 256> start_byte{};

  // Scratch space for searches, reused; one per search running at a time.
  mutable std::mutex pool_mutex;
  mutable std::vector<std::unique_ptr<Scratch>> pool;

  std::unique_ptr<Scratch> take_scratch() const {
    {
      std::lock_guard<std::mutex> lock(pool_mutex);
      if (!pool.empty()) {
        std::unique_ptr<Scratch> s = std::move(pool.back());
        pool.pop_back();
        return s;
      }
    }
    auto s = std::make_unique<Scratch>();
    s->current.resize(program);
    s->next.resize(program);
    s->slots.resize(program.slots);
    s->fresh.assign(program.slots, kUnset);
    s->chain_step.assign(program.chains, 0);
    s->chain_link.assign(program.chains, 0);
    return s;
  }
  void give_back(std::unique_ptr<Scratch> s) const {
    std::lock_guard<std::mutex> lock(pool_mutex);
    pool.push_back(std::move(s));
  }

  void find_starts() const;
  bool holds(const Inst& inst, std::string_view text, std::size_t at) const;
  bool word_before(std::uint32_t test, std::string_view text, std::size_t at) const {
    if (at == 0) return false;
    const auto byte = static_cast<unsigned char>(text[at - 1]);
    return tests[test]->accepts(byte < 0x80 ? byte : text::decode_before(text, at).cp);
  }
  bool word_after(std::uint32_t test, std::string_view text, std::size_t at) const {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return tests[test]->accepts(byte < 0x80 ? byte : text::decode(text, at).cp);
  }
};

// The first characters a match can begin with: the Char tests reachable from the start without
// consuming. A pattern that can match without consuming anything may start anywhere.
void LinearMatcher::Impl::find_starts() const {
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
  for (std::size_t b = 0; b < 256; ++b) {
    if (b >= 0xC0) {
      start_byte[b] = true;  // a character past ASCII: tried
    } else if (b < 0x80) {
      for (const std::uint32_t t : first) start_byte[b] = start_byte[b] || tests[t]->accepts(static_cast<char32_t>(b));
    }
  }
  can_skip = true;
}

std::size_t LinearMatcher::next_possible_start(std::string_view text, std::size_t from, std::size_t last) const {
  const Impl& m = *impl_;
  std::call_once(m.starts_once, [&m] { m.find_starts(); });
  if (!m.can_skip) return from;
  std::size_t at = from;
  while (at <= last && at < text.size() && !m.start_byte[static_cast<unsigned char>(text[at])]) ++at;
  // The end of the text begins no match of a pattern that must consume.
  return at == text.size() && at <= last ? last + 1 : at;
}

std::size_t LinearMatcher::possible_starts(std::string_view text, std::size_t from, std::size_t to) const {
  const Impl& m = *impl_;
  std::call_once(m.starts_once, [&m] { m.find_starts(); });
  if (!m.can_skip) return to - from;
  const std::size_t end = std::min(to, text.size());
  std::size_t count = 0;
  for (std::size_t at = from; at < end; ++at) count += m.start_byte[static_cast<unsigned char>(text[at])] ? 1 : 0;
  return count;
}

bool LinearMatcher::Impl::holds(const Inst& inst, std::string_view text, std::size_t at) const {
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
      return word_before(inst.arg, text, at) != word_after(inst.arg, text, at);
    case AssertKind::NotWordBoundary:
      return word_before(inst.arg, text, at) == word_after(inst.arg, text, at);
  }
  return false;
}

namespace {

// The most characters a match can take: the longest way from the start to Match, counting the
// instructions that consume; none when a loop can be reached (a loop may repeat without end).
std::optional<std::size_t> longest_match(const Program& p) {
  enum : std::uint8_t { kNew, kOpen, kDone };
  std::vector<std::uint8_t> mark(p.insts.size(), kNew);
  std::vector<std::size_t> longest(p.insts.size(), 0);
  std::vector<std::pair<std::uint32_t, bool>> stack = {{p.start, false}};
  auto successors = [&p](std::uint32_t pc) {
    const Inst& inst = p.insts[pc];
    std::vector<std::uint32_t> out;
    if (inst.op == Inst::Op::Match) return out;
    out.push_back(inst.next);
    if (inst.op == Inst::Op::Split || inst.op == Inst::Op::IterEnd) out.push_back(inst.alt);
    return out;
  };
  while (!stack.empty()) {
    const auto [pc, leaving] = stack.back();
    stack.pop_back();
    if (leaving) {
      std::size_t best = 0;
      for (const std::uint32_t next : successors(pc)) best = std::max(best, longest[next]);
      longest[pc] = best + (p.insts[pc].op == Inst::Op::Char ? 1 : 0);
      mark[pc] = kDone;
      continue;
    }
    if (mark[pc] == kDone) continue;
    if (mark[pc] == kOpen) return std::nullopt;  // back on the way being walked: a loop
    mark[pc] = kOpen;
    stack.push_back({pc, true});
    for (const std::uint32_t next : successors(pc)) {
      if (mark[next] == kOpen) return std::nullopt;
      if (mark[next] == kNew) stack.push_back({next, false});
    }
  }
  return longest[p.start];
}

// The instructions that lie on a loop: those in a strongly connected part of the program with
// more than one instruction, or with an edge to themselves (Tarjan's algorithm, without
// recursion).
std::vector<bool> on_loops(const Program& p) {
  const std::size_t n = p.insts.size();
  constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
  std::vector<std::uint32_t> index(n, kUnseen);
  std::vector<std::uint32_t> low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<bool> looped(n, false);
  std::vector<std::uint32_t> stack;
  std::uint32_t counter = 0;
  auto edges = [&p](std::uint32_t pc) {
    const Inst& inst = p.insts[pc];
    std::array<std::uint32_t, 2> out{kUnseen, kUnseen};
    if (inst.op == Inst::Op::Match) return out;
    out[0] = inst.next;
    if (inst.op == Inst::Op::Split || inst.op == Inst::Op::IterEnd) out[1] = inst.alt;
    return out;
  };
  struct Frame {
    std::uint32_t pc;
    std::uint32_t edge;
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    std::vector<Frame> frames = {{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      const auto out = edges(f.pc);
      if (f.edge < out.size()) {
        const std::uint32_t next = out[f.edge++];
        if (next == kUnseen) continue;
        if (next == f.pc) looped[next] = true;
        if (index[next] == kUnseen) {
          index[next] = low[next] = counter++;
          stack.push_back(next);
          on_stack[next] = true;
          frames.push_back({next, 0});
        } else if (on_stack[next]) {
          low[f.pc] = std::min(low[f.pc], index[next]);
        }
        continue;
      }
      const std::uint32_t pc = f.pc;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().pc] = std::min(low[frames.back().pc], low[pc]);
      if (low[pc] != index[pc]) continue;
      std::vector<std::uint32_t> part;
      std::uint32_t member = kUnseen;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        part.push_back(member);
      } while (member != pc);
      if (part.size() > 1) {
        for (const std::uint32_t m : part) looped[m] = true;
      }
    }
  }
  return looped;
}

}  // namespace

Result<LinearMatcher, std::string> LinearMatcher::compile(std::string_view pattern, std::size_t max_states) {
  auto parsed = detail::parse_linear(pattern);
  if (!parsed) return make_error(std::move(parsed).error());
  detail::Syntax& syntax = parsed.value();
  const std::string too_large = "pattern is too large: it expands to more than " + std::to_string(max_states) + " states";
  if (detail::program_size(syntax) > max_states) return make_error(too_large);

  const EngineInfo info = engine_info(syntax.translated);
  if (!info.compiled || info.captures != syntax.captures || info.backrefs != 0) {
    return make_error(std::string("this pattern cannot be matched exactly in linear time"));
  }

  auto impl = std::make_shared<Impl>();
  impl->program = detail::build_program(syntax);
  if (impl->program.states > max_states) return make_error(too_large);
  impl->groups = syntax.captures + 1;
  impl->max_chars = longest_match(impl->program);
  const std::vector<bool> looped = on_loops(impl->program);
  for (std::uint32_t pc = 0; pc < impl->program.insts.size(); ++pc) {
    const Inst& inst = impl->program.insts[pc];
    if (inst.op != Inst::Op::Char) continue;
    auto& tests = looped[pc] ? impl->loop_tests : impl->outside_tests;
    if (std::find(tests.begin(), tests.end(), inst.arg) == tests.end()) tests.push_back(inst.arg);
    if (!looped[pc]) ++impl->outside_loops;
  }
  for (const detail::CharTest& test : syntax.tests) {
    std::shared_ptr<const CharOracle> oracle = CharOracle::shared(test);
    // Items other than literals are compiled now, so an item the engine would not take alone
    // is refused here rather than met during a search.
    const bool literal = oracle->test().text.rfind("\\x{", 0) == 0;
    if (!literal && !oracle->prepare()) {
      return make_error("the item `" + oracle->test().text + "` cannot be matched exactly in linear time");
    }
    impl->tests.push_back(std::move(oracle));
  }
  return LinearMatcher(std::move(impl));
}

std::size_t LinearMatcher::states() const { return impl_->program.insts.size(); }

std::size_t LinearMatcher::group_count() const { return impl_->groups; }

std::optional<std::size_t> LinearMatcher::max_match_chars() const { return impl_->max_chars; }

std::size_t LinearMatcher::match_end_bound(std::string_view text, std::size_t from, std::size_t limit) const {
  const Impl& m = *impl_;
  if (from >= text.size()) return text.size();
  if (m.max_chars) {
    // At most max_chars characters of up to 4 bytes each.
    const std::size_t bytes = 4 * *m.max_chars;
    const std::size_t bound = bytes >= text.size() - from ? text.size() : text::floor_char_boundary(text, from + bytes);
    return bound <= limit || bound == text.size() ? bound : std::string_view::npos;
  }
  const std::array<Impl::Stop, 128>& ascii_stops = m.make_ascii_stops();
  std::size_t left = m.outside_loops + 1;
  std::size_t at = from;
  while (at < text.size() && at <= limit) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const text::Decoded d = byte < 0x80 ? text::Decoded{byte, 1} : text::decode(text, at);
    const Impl::Stop stop = byte < 0x80 ? ascii_stops[byte] : m.stop_kind(d.cp);
    if (stop == Impl::Stop::Hard || (stop == Impl::Stop::Counted && --left == 0)) return at;
    at += d.len;
  }
  return at >= text.size() ? text.size() : std::string_view::npos;
}


namespace {

// The Pike VM over one text.
class Search {
 public:
  Search(const Program& program, Scratch& scratch) : p_(program), s_(scratch) {}

  std::size_t visits = 0;

  // Adds the threads that (pc, k) leads to at `at`, following every instruction that does not
  // consume, into `list`, in priority order; `slots` are the thread's capture slots.
  template <typename Holds>
  void closure(ThreadList& list, std::uint32_t start, std::size_t at, const std::size_t* slots, const Holds& holds) {
    std::vector<std::size_t>& cur = s_.slots;
    std::copy(slots, slots + p_.slots, cur.begin());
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
          std::copy(cur.begin(), cur.end(), list.slots.begin() + static_cast<std::ptrdiff_t>(p_.row[pc]) * p_.slots);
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

}  // namespace

std::optional<Captures> LinearMatcher::search(std::string_view text, std::size_t from, std::size_t last_start,
                                              WorkCounter& work) const {
  const Impl& m = *impl_;
  if (from > text.size() || work.exhausted()) return std::nullopt;
  std::call_once(m.starts_once, [&m] { m.find_starts(); });
  const Program& p = m.program;
  const std::size_t last = std::min(last_start, text.size());

  std::unique_ptr<Scratch> scratch = m.take_scratch();
  Scratch& s = *scratch;
  ThreadList* current = &s.current;
  ThreadList* next = &s.next;
  current->clear();
  next->clear();
  Search vm(p, s);
  const auto holds = [&](const Inst& inst, std::size_t at) { return m.holds(inst, text, at); };

  std::optional<std::vector<std::size_t>> best;
  bool out_of_work = false;
  std::size_t at = from;
  while (true) {
    if (!best && at <= last) {
      if (current->waiting.empty() && m.can_skip) {
        const std::size_t skipped_from = at;
        while (at < text.size() && at <= last && !m.start_byte[static_cast<unsigned char>(text[at])]) ++at;
        if (!work.spend((at - skipped_from + kSkipBytesPerUnit - 1) / kSkipBytesPerUnit)) {
          out_of_work = true;
          break;
        }
        if (at >= text.size() || at > last) break;  // a match needs a character to start with
        current->clear();
      }
      vm.closure(*current, p.start, at, s.fresh.data(), holds);
    }
    if (current->waiting.empty()) {
      // No thread alive: on to the next start, if there is one.
      if (best || at >= last || at >= text.size()) break;
      at += text::decode(text, at).len;
      current->clear();
      if (!work.spend(1)) {
        out_of_work = true;
        break;
      }
      continue;
    }

    char32_t c = 0;
    std::size_t len = 0;
    if (at < text.size()) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte < 0x80) {
        c = byte;
        len = 1;
      } else {
        const text::Decoded d = text::decode(text, at);
        c = d.cp;
        len = d.len;
      }
    }
    std::size_t stepped = 0;
    ++s.step;
    for (const std::uint32_t pc : current->waiting) {
      ++stepped;
      const Inst& inst = p.insts[pc];
      if (inst.op == Inst::Op::Match) {
        const std::size_t* r = vm.row(*current, pc);
        best.emplace(r, r + p.slots);
        break;  // the threads after it have lower priority
      }
      if (const std::uint32_t chain = p.chain[pc]; chain != detail::kNoChain) {
        if (s.chain_step[chain] == s.step && s.chain_link[chain] >= p.link[pc]) continue;  // dominated
        s.chain_step[chain] = s.step;
        s.chain_link[chain] = p.link[pc];
      }
      if (len != 0 && m.tests[inst.arg]->accepts(c)) vm.closure(*next, inst.next, at + len, vm.row(*current, pc), holds);
    }
    if (!work.spend(1 + stepped + vm.visits)) {
      out_of_work = true;
      break;
    }
    vm.visits = 0;
    std::swap(current, next);
    next->clear();
    if (at >= text.size()) break;
    at += len;
  }
  m.give_back(std::move(scratch));
  if (out_of_work || !best) return std::nullopt;

  Captures caps(m.groups);
  for (std::size_t g = 0; g < m.groups; ++g) {
    const std::size_t b = (*best)[2 * g];
    const std::size_t e = (*best)[2 * g + 1];
    if (b != kUnset && e != kUnset) caps[g] = Match{b, e};
  }
  return caps;
}

bool LinearMatcher::for_each_captures(std::string_view text, WorkCounter& work,
                                      const std::function<bool(const Captures&)>& f) const {
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  while (from <= text.size()) {
    const std::optional<Captures> caps = search(text, from, std::string_view::npos, work);
    if (!caps) return !work.exhausted();
    const Match m = *(*caps)[0];
    if (m.start == m.end && last_end == m.end) {
      if (m.start >= text.size()) return true;
      from = m.start + text::decode(text, m.start).len;
      continue;
    }
    if (!f(*caps)) return true;
    last_end = m.end;
    if (m.start == m.end) {
      if (m.end >= text.size()) return true;
      from = m.end + text::decode(text, m.end).len;
    } else {
      from = m.end;
    }
  }
  return true;
}

}  // namespace quillmark::regex
