// Fuzz target: the linear-time matcher against the engine. The input bytes choose a pattern in
// the documented language (literals with case pairs and non-ASCII characters, classes, \w \s
// \d \b \B, anchors, inline flags, groups, alternation, greedy and lazy repeats) and a text,
// or give both literally; when both compile the pattern, every match of the iteration must
// agree with the engine's, each start tried on its own.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "regex/budget.hpp"
#include "regex/linear.hpp"
#include "regex/regex.hpp"
#include "regex/regex_impl.hpp"
#include "regex/translate.hpp"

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

// The engine's matches with each start tried on its own (PCRE2's interpreter, anchored at the
// start): the leftmost-first semantics, free of the engine's own start-up optimisations (which
// take some patterns for anchored that are not, such as '(?:x|^){0}b') and of its JIT's faults.
// None when a start goes over the engine's backtracking limits, whose outcome no other matcher
// can reproduce.
class EngineReference {
 public:
  explicit EngineReference(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = quillmark::regex::detail::compile_engine(quillmark::regex::detail::translate_pattern(pattern).text,
                                                     PCRE2_ANCHORED, 0, error, offset);
  }
  ~EngineReference() { pcre2_code_free(code_); }
  EngineReference(const EngineReference&) = delete;
  EngineReference& operator=(const EngineReference&) = delete;

  bool compiled() const { return code_ != nullptr; }

  // The leftmost match starting at or after `from` (none inside: no match).
  std::optional<std::optional<quillmark::regex::Match>> find(std::string_view text, std::size_t from) const {
    pcre2_match_data* data = quillmark::regex::detail::match_data(1);
    for (std::size_t at = from; at <= text.size();) {
      const int rc = quillmark::regex::detail::run(code_, text, at, 0, data);
      if (rc > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        return std::optional<quillmark::regex::Match>(quillmark::regex::Match{ov[0], ov[1]});
      }
      if (rc != PCRE2_ERROR_NOMATCH) return std::nullopt;
      if (at == text.size()) break;
      at = quillmark::regex::detail::next_char(text, at);
    }
    return std::optional<quillmark::regex::Match>();
  }

  std::optional<std::vector<quillmark::regex::Match>> all(std::string_view text) const {
    bool over = false;
    std::vector<quillmark::regex::Match> out;
    quillmark::regex::detail::iterate_matches(
        text,
        [&](std::size_t from) -> std::optional<quillmark::regex::Match> {
          const auto found = find(text, from);
          if (!found) over = true;
          return found ? *found : std::nullopt;
        },
        [&](const quillmark::regex::Match& m) {
          out.push_back(m);
          return true;
        });
    if (over) return std::nullopt;
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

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

  const EngineReference engine(pattern);
  if (!engine.compiled()) return 0;
  auto linear = regex::LinearMatcher::compile(pattern, 20'000);
  if (!linear) return 0;

  const std::optional<std::vector<regex::Match>> expected = engine.all(text);
  if (!expected) return 0;
  std::vector<regex::Match> got;
  regex::LinearWork work(UINT64_MAX);
  const bool finished = linear->for_each_match(text, work, [&](const regex::Match& m) {
    got.push_back(m);
    return true;
  });
  fuzz::check(finished, "the linear matcher finishes with unlimited work", pattern);
  const std::string want = describe(*expected);
  const std::string have = describe(got);
  fuzz::check(want == have, "the linear matcher gives the engine's matches",
              "pattern: " + pattern + "\ntext: " + text + "\nengine: " + want + "\nlinear: " + have);

  // The counted search of the same pattern as configured (case-insensitive), on an allowance
  // taken from the input: the same matches until it stops, and nothing after.
  auto configured = regex::Regex::compile_configured(pattern, 20'000, 1 << 20);
  const EngineReference caseless("(?i)" + pattern);
  const std::optional<std::vector<regex::Match>> caseless_expected =
      configured && caseless.compiled() ? caseless.all(text) : std::nullopt;
  if (caseless_expected) {
    regex::LinearWork some(data[size - 1] % 4 == 0 ? UINT64_MAX : data[size - 1] * 16);
    regex::PatternBudget budget(some);
    std::vector<regex::Match> counted;
    configured->for_each_match(regex::Subject(text), budget, [&](const regex::Match& m) {
      counted.push_back(m);
      return true;
    });
    const bool prefix = counted.size() <= caseless_expected->size() &&
                        std::equal(counted.begin(), counted.end(), caseless_expected->begin());
    fuzz::check(budget.stopped() ? prefix : counted == *caseless_expected,
                "a counted search gives the engine's matches until it stops", "pattern: " + pattern + "\ntext: " + text);
  }

  // One search from a later start, limited to the starts up to `last`: the engine's leftmost
  // match from there when it starts in time, otherwise none.
  const std::size_t from = text::floor_char_boundary(text, data[size - 1] % (text.size() + 1));
  const std::size_t last = text::floor_char_boundary(text, std::min(text.size(), from + data[size - 2] % 16));
  const auto leftmost = engine.find(text, from);
  if (!leftmost) return 0;
  regex::LinearWork more(UINT64_MAX);
  regex::PatternBudget unlimited(more);
  const std::optional<regex::Match> limited = linear->search(text, from, last, unlimited);
  const bool in_time = *leftmost && (*leftmost)->start <= last;
  fuzz::check(in_time ? limited == *leftmost : !limited.has_value(),
              "a limited search gives the engine's match when it starts in time",
              "pattern: " + pattern + "\ntext: " + text + "\nfrom: " + std::to_string(from) + " last: " + std::to_string(last));
  return 0;
}
