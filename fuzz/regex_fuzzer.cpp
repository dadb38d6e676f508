// Fuzz target: the counted search of a configured pattern against the engine. The input bytes
// choose a pattern in the documented language (literals with case pairs and non-ASCII
// characters, classes, \w \s \d \b \B, anchors, inline flags, groups, alternation, greedy and
// lazy repeats) and a text, or give both literally; when the pattern compiles as a configured
// one, every match of the iteration the server runs must agree with the engine's, each start
// tried on its own (EngineReference).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../core/tests/regex/engine_reference.hpp"
#include "fuzz_support.hpp"
#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"

namespace {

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
    "-", ".", "!", "1", "_", "e\u0301", "\u00b2", "\u00a0", "\u0663", "x", "{", ",", "2", "}", "\t", "]", "ab", "aa",
    "\U0001D400", "\U0001F600"};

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

std::string describe(const std::vector<quillmark::regex::Match>& all) {
  std::string s;
  for (const quillmark::regex::Match& m : all) s += "(" + std::to_string(m.start) + "," + std::to_string(m.end) + ")";
  return s;
}

// The pattern and the text: after a first byte 0xFF, given literally and separated by a NUL
// byte (seeds of known cases); otherwise made from the bytes by PatternMaker and make_text,
// the first byte splitting the input between them.
std::pair<std::string, std::string> pattern_and_text(const std::uint8_t* data, std::size_t size) {
  if (data[0] == 0xFF) {
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return {};
    return {std::string(rest.substr(0, nul)), quillmark::fuzz::valid_utf8(rest.substr(nul + 1))};
  }
  const std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 256;
  Bytes pattern_bytes(data + 1, split - 1);
  Bytes text_bytes(data + split, size - split);
  std::string pattern = PatternMaker(pattern_bytes).make();
  return {std::move(pattern), make_text(text_bytes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  if (size < 2) return 0;
  const auto [pattern, text] = pattern_and_text(data, size);
  if (pattern.find('\0') != std::string::npos || text.size() > 256) return 0;

  // The pattern compiled as the analyzer compiles a configured one (case-insensitive), and the
  // engine's matches for the same source.
  auto configured = regex::Regex::compile_configured(pattern, 20'000, 1 << 20);
  if (!configured) return 0;
  const regex::reference::EngineReference engine(configured->source());
  fuzz::check(engine.compiled(), "the engine compiles a configured pattern", pattern);
  const std::optional<std::vector<regex::Match>> expected = engine.all(text);
  if (!expected) return 0;
  const std::string want = describe(*expected);

  // The counted search that AnalysisContext runs: with work to spare, every match of the
  // engine; on an allowance taken from the input, the same matches until it stops, and nothing
  // after.
  for (const std::uint64_t units : {std::uint64_t{UINT64_MAX}, std::uint64_t{data[size - 1]} * 16}) {
    regex::SearchWork work(units);
    regex::PatternAccount budget(work);
    std::vector<regex::Match> got;
    configured->for_each_match(regex::Subject(text), budget, [&](const regex::Match& m) {
      got.push_back(m);
      return true;
    });
    const std::string have = describe(got);
    const std::string shown = "pattern: " + pattern + "\ntext: " + text + "\nengine: " + want + "\ncounted: " + have;
    if (units == UINT64_MAX) {
      fuzz::check(!budget.stopped() && got == *expected, "the counted search gives the engine's matches", shown);
    } else {
      const bool prefix = got.size() <= expected->size() && std::equal(got.begin(), got.end(), expected->begin());
      fuzz::check(budget.stopped() ? prefix : got == *expected,
                  "a counted search gives the engine's matches until it stops", shown);
    }
  }
  return 0;
}
