// Fuzz target: the linear-time matcher against the engine. The input bytes choose a pattern in
// the documented language (literals with case pairs and non-ASCII characters, classes, \w \s
// \d \b \B, anchors, inline flags, groups, alternation, greedy and lazy repeats) and a text;
// when both compile the pattern, every match of the iteration and every capture must agree.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "regex/budget.hpp"
#include "regex/linear.hpp"
#include "regex/regex.hpp"

namespace {

using quillmark::regex::Captures;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  std::uint8_t next() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  std::size_t pick(std::size_t count) { return next() % count; }
  bool empty() const { return n_ == 0; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

constexpr std::string_view LITERALS[] = {
    "a", "b", "c", "k", "K", "\u212a", "s", "S", "\u017f", "\u00e9", "\u00c9", "\u03c3", "\u03a3", "\u03c2",
    " ", "\\n", "-", "\\.", "1", "_", "e\u0301", "\u00b2", "\u00a0", "\\x{212A}", "\\t", "\\Qa.\\E", "{", "x{,2}"};
constexpr std::string_view CLASSES[] = {
    "[a-c]", "[^a]", "[\\w]", "[^\\W]", "[a\\W]", "[^a\\W]", "[\\s]", "[^\\S\\d]", "[kK]", "[[:alpha:]]", "[^\\n]",
    "[\\x{212A}s]", "[.!?]", "[^.!?\\n]", "[a-z\\d]", "[\\p{Lu}]", "[]a]", "[\\Q]\\E]"};
constexpr std::string_view ESCAPES[] = {"\\w", "\\W", "\\s", "\\S", "\\d", "\\D", "\\b", "\\B", ".", "\\N", "\\h", "\\p{L}"};
constexpr std::string_view ANCHORS[] = {"^", "$", "\\A", "\\z", "\\Z"};
constexpr std::string_view FLAGS[] = {"(?i)", "(?-i)", "(?s)", "(?m)", "(?x)", "(?-x)", "(?U)", "(?n)", "(?^)", "(?im-s)"};
constexpr std::string_view OPENERS[] = {"(", "(?:", "(?i:", "(?-i:", "(?s:", "(?x:", "(?m:", "(?U:"};
constexpr std::string_view QUANTIFIERS[] = {"*", "+", "?", "{0}", "{1}", "{2}", "{0,2}", "{1,3}", "{2,}", "{0,}", "{3,4}"};
constexpr std::string_view BLANKS[] = {" ", "\n", "# note\n", "\u3000", "(?#c)"};

constexpr std::string_view TEXT_PIECES[] = {
    "a", "b", "c", "k", "K", "\u212a", "s", "S", "\u017f", "\u00e9", "\u00c9", "\u03c3", "\u03a3", "\u03c2", " ", "\n",
    "-", ".", "!", "1", "_", "e\u0301", "\u00b2", "\u00a0", "\u0663", "x", "{", ",", "2", "}", "\t", "]", "ab", "aa"};

template <std::size_t N>
std::string_view choose(Bytes& in, const std::string_view (&items)[N]) {
  return items[in.pick(N)];
}

class PatternMaker {
 public:
  explicit PatternMaker(Bytes& in) : in_(in) {}

  std::string make() {
    std::string out;
    alternation(out, 0);
    return out;
  }

 private:
  void alternation(std::string& out, int depth) {
    sequence(out, depth);
    while (!in_.empty() && in_.pick(4) == 0) {
      out += '|';
      sequence(out, depth);
    }
  }

  void sequence(std::string& out, int depth) {
    const std::size_t items = in_.pick(5);
    for (std::size_t i = 0; i < items && !in_.empty(); ++i) item(out, depth);
  }

  void item(std::string& out, int depth) {
    bool repeatable = true;
    switch (in_.pick(depth < 4 ? 9 : 7)) {
      case 0: case 1: out += choose(in_, LITERALS); break;
      case 2: out += choose(in_, CLASSES); break;
      case 3: out += choose(in_, ESCAPES); break;
      case 4: out += choose(in_, ANCHORS); repeatable = false; break;
      case 5: out += choose(in_, FLAGS); repeatable = false; break;
      case 6: out += choose(in_, BLANKS); repeatable = false; break;
      default: {
        const std::size_t kind = in_.pick(std::size(OPENERS) + 1);
        if (kind == std::size(OPENERS)) {
          out += "(?<g" + std::to_string(++names_) + ">";
        } else {
          out += OPENERS[kind];
        }
        alternation(out, depth + 1);
        out += ')';
        break;
      }
    }
    if (repeatable && in_.pick(3) == 0) {
      out += choose(in_, QUANTIFIERS);
      if (in_.pick(3) == 0) out += '?';
    }
  }

  Bytes& in_;
  int names_ = 0;
};

std::string make_text(Bytes& in) {
  std::string text;
  while (!in.empty() && text.size() < 64) text += choose(in, TEXT_PIECES);
  return text;
}

std::string describe(const std::vector<Captures>& all) {
  std::string s;
  for (const Captures& caps : all) {
    s += "[";
    for (const auto& g : caps) s += g ? "(" + std::to_string(g->start) + "," + std::to_string(g->end) + ")" : "-";
    s += "]";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  if (size < 2) return 0;
  // The first byte splits the input: the pattern's bytes, then the text's.
  const std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 256;
  Bytes pattern_bytes(data + 1, split - 1);
  Bytes text_bytes(data + split, size - split);
  const std::string pattern = PatternMaker(pattern_bytes).make();
  const std::string text = make_text(text_bytes);

  auto engine = regex::Regex::compile_configured(pattern, 20'000);
  if (!engine) return 0;
  auto linear = regex::LinearMatcher::compile(pattern, 20'000);
  if (!linear) return 0;

  // A start at which the engine goes over its backtracking limit counts as giving no match
  // there, which no other matcher can reproduce: such inputs are not compared. A budget that
  // lets each start take kExpensive steps shows them: it moves the pattern to the linear-time
  // matcher at such a start.
  constexpr std::uint64_t kExpensive = 4'000'000;
  const regex::Subject subject(text);
  regex::SharedWork unlimited{regex::WorkCounter(UINT64_MAX), regex::WorkCounter(UINT64_MAX)};
  regex::BudgetLimits generous;
  generous.engine_base = UINT64_MAX / 2;
  generous.engine_per_byte = 0;
  generous.steps_per_start = kExpensive;
  regex::PatternBudget probe(text.size(), unlimited, generous);
  engine->for_each_match(subject, probe, [](const regex::Match&) { return true; });
  if (probe.on_linear()) return 0;

  std::vector<Captures> expected;
  engine->for_each_captures(text, [&](const Captures& c) {
    expected.push_back(c);
    return true;
  });
  std::vector<Captures> got;
  regex::WorkCounter work(UINT64_MAX);
  const bool finished = linear->for_each_captures(text, work, [&](const Captures& c) {
    got.push_back(c);
    return true;
  });
  fuzz::check(finished, "the linear matcher finishes with unlimited work", pattern);
  const std::string want = describe(expected);
  const std::string have = describe(got);
  fuzz::check(want == have, "the linear matcher gives the engine's matches",
              "pattern: " + pattern + "\ntext: " + text + "\nengine: " + want + "\nlinear: " + have);

  // The budgeted search, with windows, cuts and allowances taken from the input so that it
  // moves to the linear-time matcher at any point: the engine's matches all the same.
  regex::BudgetLimits small;
  small.window_min = 1 + data[size - 1] % 8;
  small.window_max = small.window_min * (1 + data[size - 2] % 4);
  small.margin = 1 + (size >= 3 ? data[size - 3] : data[0]) % 8;
  small.engine_base = (data[0] % 4 == 0) ? 0 : data[0] * 8;
  small.engine_per_byte = data[0] % 3;
  small.steps_per_start = 1 + data[size / 2] % 64;
  regex::PatternBudget budget(text.size(), unlimited, small);
  std::vector<regex::Match> budgeted;
  engine->for_each_match(subject, budget, [&](const regex::Match& m) {
    budgeted.push_back(m);
    return true;
  });
  std::vector<regex::Match> spans;
  for (const Captures& c : expected) spans.push_back(*c[0]);
  fuzz::check(!budget.stopped() && budgeted == spans, "a budgeted search gives the engine's matches",
              "pattern: " + pattern + "\ntext: " + text);

  // One search from a later start, limited to the starts up to `last`: the engine's leftmost
  // match from there when it starts in time, otherwise none.
  const std::size_t from = text::floor_char_boundary(text, data[size - 1] % (text.size() + 1));
  const std::size_t last = text::floor_char_boundary(text, std::min(text.size(), from + data[size - 2] % 16));
  const std::optional<Captures> leftmost = engine->captures(text, from);
  regex::WorkCounter more(UINT64_MAX);
  const std::optional<Captures> limited = linear->search(text, from, last, more);
  const bool in_time = leftmost && (*leftmost)[0]->start <= last;
  fuzz::check(in_time ? limited.has_value() && describe({*limited}) == describe({*leftmost}) : !limited.has_value(),
              "a limited search gives the engine's match when it starts in time",
              "pattern: " + pattern + "\ntext: " + text + "\nfrom: " + std::to_string(from) + " last: " + std::to_string(last));
  return 0;
}
