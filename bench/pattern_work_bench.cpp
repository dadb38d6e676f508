// The work of configured patterns in one analysis (the time the server spends on every edit).
//
// Runaway patterns, which the engine gives up on at their first expensive start and the
// linear-time matcher finishes with their true findings:
//   - banned heading '(a+)+$' over 50 headings of 40 a's and a "!" (no heading matches, every
//     start backtracks without end on the engine);
//   - the same pattern 40 times in templates.ban, and 40 copies that differ by a comment;
//   - template '(?:a|b)*[^ab]' over 100,000 a's (quadratic on the engine).
// Patterns that read far from every start: '[\s\S]{0,N}zzzq' over the first 100 KB of the
// Rust book; N = 20000 is refused when the configuration is loaded (the label says why), smaller
// N run on the linear-time matcher until the analysis' share of its work is spent (counter
// "stopped": the patterns stopped; "findings").
// The worst pattern for the linear-time matcher: the most states one pattern may have, all of
// them alive at every byte, over 1 MB, and ten such patterns: bounded by the analysis' share.
// Ordinary prose rules over a large real document: the Rust book repeated to 10 MB with one
// closing 300-character sentence, under '[^.!?\n]{250,}', '\b\w+ly\b',
// '\b(?:very|really|quite)\s+\w+' and the required '(?i)[^.!?\n]{250,}'; the findings are the
// same on every run and machine, whatever the load (counter "findings").
// The full rule set (patterns in all four profile pattern lists) over the whole book: with the
// default budgets and without budgets.
// Configurations and documents built to cost the most for each counted unit, within the load
// bounds (time per analysis, stopped patterns, the process's peak memory): alternatives at every
// start, pairs of them, capture groups, the largest patterns, large classes over Chinese,
// Russian and English text, many distinct classes (the build), the longest pattern matching at
// every character, characters chosen to collide in a fixed hash of the cache of engine answers,
// and a document built against the compiled-in templates.
// What a unit of a character test stands for: each kind of class that costs the engine the
// most for its compiled code, searched as the server searches it (BM_ClassTestUnits, counter
// "ns_per_unit"), and twelve classes of caseless ranges over 1 MB and 5 MB of CJK and Hangul.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/build_limits.hpp"
#include "bench_support.hpp"
#include "corpus.hpp"
#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"

namespace {

using quillmark::Analyzer;

using quillmark::bench::try_build;

std::string headings_of_a(int headings, int length) {
  std::string text;
  for (int i = 0; i < headings; ++i) text += "# " + std::string(static_cast<std::size_t>(length), 'a') + "!\n\n";
  return text;
}

// Times analyze() of `document` under the configuration; a refused configuration is reported
// in the label.
void run_analysis(benchmark::State& state, const std::string& yaml_text, const std::string& document) {
  if (document.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  auto built = try_build(yaml_text);
  if (!built) {
    for (auto _ : state) benchmark::DoNotOptimize(built);
    state.SetLabel("refused: " + built.error());
    return;
  }
  const auto analyzer = built.value();
  quillmark::AnalysisReport report;
  for (auto _ : state) {
    report = analyzer->analyze(document);
    benchmark::DoNotOptimize(report);
  }
  state.counters["findings"] = static_cast<double>(report.findings.size());
  state.counters["stopped"] = static_cast<double>(report.stopped_patterns.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document.size()));
}

void BM_RunawayBannedHeading(benchmark::State& state) {
  run_analysis(state, "profile_defaults:\n  banned_headings: ['(a+)+$']\n", headings_of_a(50, 40));
}
BENCHMARK(BM_RunawayBannedHeading)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RunawayTemplates40(benchmark::State& state) {
  std::string yaml = "templates:\n  ban:\n";
  for (int i = 0; i < 40; ++i) yaml += "    - '(a+)+$'\n";
  run_analysis(state, yaml, headings_of_a(50, 40));
}
BENCHMARK(BM_RunawayTemplates40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RunawayTemplates40Distinct(benchmark::State& state) {
  std::string yaml = "templates:\n  ban:\n";
  for (int i = 0; i < 40; ++i) yaml += "    - '(a+)+$(?#" + std::to_string(i) + ")'\n";
  run_analysis(state, yaml, headings_of_a(50, 40));
}
BENCHMARK(BM_RunawayTemplates40Distinct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_QuadraticTemplate(benchmark::State& state) {
  run_analysis(state, "templates:\n  ban: ['(?:a|b)*[^ab]']\n", std::string(100'000, 'a'));
}
BENCHMARK(BM_QuadraticTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScanningForbiddenPattern(benchmark::State& state) {
  const std::string document = quillmark::bench::rust_book_text().substr(0, 100'000);
  run_analysis(state,
               "profile_defaults:\n  forbidden_patterns: ['[\\s\\S]{0," + std::to_string(state.range(0)) + "}zzzq']\n",
               document);
}
BENCHMARK(BM_ScanningForbiddenPattern)->Arg(20000)->Arg(4000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Arg: the number of distinct patterns, each of nearly the most states a pattern may have and
// all of them alive at every byte of a 1 MB text without the closing "q".
void BM_WorstLinearPatterns(benchmark::State& state) {
  std::string yaml = "profile_defaults:\n  forbidden_patterns:\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) yaml += "    - '(?:[a-z]{0,4990}|" + std::to_string(i) + ")q'\n";
  run_analysis(state, yaml, std::string(1 << 20, 'a'));
}
BENCHMARK(BM_WorstLinearPatterns)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const std::string PROSE_RULES =
    "profile_defaults:\n"
    "  forbidden_patterns: ['[^.!?\\n]{250,}', '\\b\\w+ly\\b', '\\b(?:very|really|quite)\\s+\\w+']\n"
    "  required_patterns: ['(?i)[^.!?\\n]{250,}']\n";

void BM_ProseRulesOn10MB(benchmark::State& state) {
  const std::string book = quillmark::bench::rust_book_text();
  std::string document;
  while (!book.empty() && document.size() < (10u << 20)) document += book;
  if (!document.empty()) document += "\n\n" + std::string(300, 'w') + ".\n";
  run_analysis(state, PROSE_RULES, document);
}
BENCHMARK(BM_ProseRulesOn10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Configurations built to cost the most per counted unit, each within the load bounds ----

// The Rust book repeated and cut to `bytes` (at a character boundary).
std::string book_of(std::size_t bytes) {
  const std::string book = quillmark::bench::rust_book_text();
  std::string text;
  while (!book.empty() && text.size() < bytes) text += book;
  text.resize(std::min(text.size(), bytes));
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  return text;
}

// Prose of `bytes` in one script: words of 2 to 7 characters from [first, first + span).
std::string script_text(char32_t first, char32_t span, std::size_t bytes) {
  std::string text;
  std::uint32_t seed = 12345;
  while (text.size() < bytes) {
    const int letters = 2 + static_cast<int>(seed % 6);
    for (int i = 0; i < letters; ++i) {
      seed = seed * 1103515245u + 12345u;
      const char32_t c = first + (seed >> 8) % span;
      if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
      } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
    text += (seed % 11 == 0) ? ".\n\n" : " ";
  }
  return text;
}

std::string joined(const std::string& piece, int times, const std::string& separator) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i == 0 ? "" : separator) + piece;
  return out;
}

// `count` forbidden patterns made distinct by a comment at their end.
std::string forbidden(const std::string& pattern, int count) {
  std::string yaml = "profile_defaults:\n  forbidden_patterns:\n";
  for (int i = 0; i < count; ++i) yaml += "    - '" + pattern + "(?#" + std::to_string(i) + ")'\n";
  return yaml;
}

// Times one analysis and reports the stopped patterns and the process's peak memory.
void run_hostile(benchmark::State& state, const std::string& yaml, const std::string& document) {
  run_analysis(state, yaml, document);
  state.counters["peak_MiB"] = quillmark::bench::peak_mib();
}

// Arg: document size in KB. Alternatives tried at every start: 100 patterns of 240 dots.
void BM_AlternativesAtEveryStart(benchmark::State& state) {
  const std::string pattern = "(?:" + joined(".", 240, "|") + ")[\\x7F\\x01]";
  run_hostile(state, forbidden(pattern, 100), book_of(static_cast<std::size_t>(state.range(0)) << 10));
}
BENCHMARK(BM_AlternativesAtEveryStart)->Arg(100)->Arg(1024)->Arg(5120)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Two groups of alternatives: a backtracking engine tries every pair at every start.
void BM_PairsOfAlternatives(benchmark::State& state) {
  const std::string group = "(?:" + joined(".", 120, "|") + ")";
  run_hostile(state, forbidden(group + group + "[\\x7F\\x01]", 100), book_of(static_cast<std::size_t>(state.range(0)) << 10));
}
BENCHMARK(BM_PairsOfAlternatives)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Capture groups that add no state, and a branch that runs to the end of the text from every
// start: 30 patterns over 1 MB.
void BM_CaptureGroups(benchmark::State& state) {
  const std::string pattern = ".\\x7F" + joined("(){0}", 80, "") + "|(?s).*\\x7F";
  run_hostile(state, forbidden(pattern, 30), book_of(1 << 20));
}
BENCHMARK(BM_CaptureGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The most states a pattern may have, alive at once, with capture groups: 100 patterns, the
// scratch of the search over 1 MB (peak memory).
void BM_ScratchOfLargePatterns(benchmark::State& state) {
  const std::string pattern = "\\x7F" + joined("(){0}", 60, "") + "|.{9900}|(?s).*\\x7F";
  run_hostile(state, forbidden(pattern, 100), book_of(1 << 20));
}
BENCHMARK(BM_ScratchOfLargePatterns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Arg: 0 Chinese, 1 Russian, 2 English. 100 patterns, each a class of 60 CJK characters, over
// 1 MB: the engine decides the class for every distinct character past ASCII.
void BM_LargeClasses(benchmark::State& state) {
  std::string item_list;
  char item[16];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(item, sizeof item, "\\x{%X}", 0x9000 + 7 * i);
    item_list += item;
  }
  const std::string document = state.range(0) == 0   ? script_text(0x4E00, 0x5000, 1 << 20)
                               : state.range(0) == 1 ? script_text(0x0430, 0x20, 1 << 20)
                                                     : book_of(1 << 20);
  run_hostile(state, forbidden("[" + item_list + "]{2}", 100), document);
}
BENCHMARK(BM_LargeClasses)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Characters chosen so that a fixed hash of their code points puts them all in one run of the
// slots of the analysis's cache of engine answers (49,000 characters, 193 KB): the cache's
// random seed keeps its lookups short. The word boundary is asked of the cache twice a state.
void BM_CacheCollisions(benchmark::State& state) {
  std::string text;
  int n = 0;
  for (std::uint64_t c = 0x80; c < 0x110000 && n < 49'000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (((c * 0x9E3779B97F4A7C15ULL) >> 48) >= 2900) continue;
    if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
    ++n;
  }
  run_hostile(state, "profile_defaults:\n  forbidden_patterns: ['(?:\\b|\\B){0,40}\\x{1}']\n", text);
}
BENCHMARK(BM_CacheCollisions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The compiled-in configuration over a document built against its templates: "not just " over
// and over on one line with no "but also" after it (360 KB), which a backtracking engine reads
// to the end of the line from every start; counted on the linear-time matcher.
void BM_DocumentAgainstTheTemplates(benchmark::State& state) {
  std::string text = "# Title\n\nIntro sentence here.\n\n";
  for (int i = 0; i < 40'000; ++i) text += "not just ";
  text += "\n\nThat is all, but also fine.\n";
  run_hostile(state, "{}\n", text);
}
BENCHMARK(BM_DocumentAgainstTheTemplates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Arg: patterns. Distinct classes, 40 per pattern: building the analyzer (refused past the
// bound on character classes; the label says so).
void BM_ManyDistinctClasses(benchmark::State& state) {
  std::string yaml = "profile_defaults:\n  forbidden_patterns:\n";
  int n = 0x10000;
  char item[24];
  for (std::int64_t p = 0; p < state.range(0); ++p) {
    yaml += "    - '";
    for (int i = 0; i < 40; ++i) {
      std::snprintf(item, sizeof item, "[^\\x{%X}]", n++);
      yaml += item;
    }
    yaml += "'\n";
  }
  std::string label;
  for (auto _ : state) {
    auto built = try_build(yaml);
    label = built ? "built" : "refused: " + built.error().substr(0, 80);
    benchmark::DoNotOptimize(built);
  }
  state.SetLabel(label);
  state.counters["peak_MiB"] = quillmark::bench::peak_mib();
}
BENCHMARK(BM_ManyDistinctClasses)->Arg(100)->Arg(1250)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Arg: the length of a comment. A pattern that matches at every character of 1 MB, as short
// as it can be and as long as a pattern may be: every finding carries it in its message (peak
// memory; run each on its own to compare).
void BM_LongPatternAtEveryCharacter(benchmark::State& state) {
  const std::string pattern = "(?#" + std::string(static_cast<std::size_t>(state.range(0)), 'c') + ")";
  run_hostile(state, "profile_defaults:\n  forbidden_patterns: ['" + pattern + "']\n", book_of(1 << 20));
}
BENCHMARK(BM_LongPatternAtEveryCharacter)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- What a unit of a character test stands for ----

void append_utf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// CJK (Extension A and the main block) and Hangul in turn: 38,756 distinct characters, more
// than the analysis's cache of engine answers holds, so every character is asked again.
std::string cycling_cjk(std::size_t bytes) {
  static const char32_t ranges[][2] = {{0x3400, 0x4DC0}, {0x4E00, 0xA000}, {0xAC00, 0xD7A4}};
  std::string text;
  while (text.size() < bytes) {
    for (const auto& range : ranges) {
      for (char32_t c = range[0]; c < range[1] && text.size() < bytes; ++c) append_utf8(text, c);
    }
  }
  return text;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The kinds of character test that cost the engine the most for their compiled size, each the
// whole of a configured pattern (so every character of the text is one engine call), and the
// prefix searches that run such tests at every start.
struct ClassKind {
  const char* name;
  std::string pattern;
};

const std::vector<ClassKind>& class_kinds() {
  static const std::vector<ClassKind> kinds = {
      // Under (?i) each range lists every run of its other cases (about 30 parts a copy).
      {"caseless ranges", "[" + repeated("\u0250-\u029E", 98) + "]"},
      {"widest caseless ranges", "[" + repeated("\u01C4-\u03AA", 98) + "]"},
      {"properties", "[" + repeated("\\p{Lu}", 84) + "]"},
      {"digits", "[" + repeated("\\d", 250) + "]"},
      {"scripts", "[" + repeated("\\p{Latin}", 56) + "]"},
      {"two-byte characters", "(?-i)[" + repeated("\u0101", 250) + "]"},
      {"caseless characters", "[" + repeated("\u01C5", 250) + "]"},
      {"one property", "x|\\p{Lu}"},
      {"prefix of properties", "\\p{L}[" + repeated("\\p{Lu}", 38) + "]"},
      {"prefix of ranges", "\\p{L}[\u0250-\u0254]"},
      // Too much code for the prefix search: its tests run on the engine one call at a time.
      {"long prefix of ranges", "\\p{L}[" + repeated("\u0250-\u029E", 6) + "]"},
  };
  return kinds;
}

// Arg: the kind. One configured pattern over 128 KB of CJK and Hangul, searched the way the
// server searches it (counted, each analysis's cache empty): the time of a counted unit
// ("ns_per_unit"), the units, and the pattern's compiled code (its character tests').
void BM_ClassTestUnits(benchmark::State& state) {
  const ClassKind& kind = class_kinds().at(static_cast<std::size_t>(state.range(0)));
  auto compiled = quillmark::regex::Regex::compile_configured(kind.pattern, quillmark::MAX_PATTERN_STATES,
                                                              quillmark::MAX_PATTERN_BYTES);
  if (!compiled) {
    state.SkipWithError(compiled.error().message.c_str());
    return;
  }
  const std::string text = cycling_cjk(128 << 10);
  const quillmark::regex::Subject subject(text);
  std::uint64_t units = 0;
  std::size_t matches = 0;
  for (auto _ : state) {
    quillmark::regex::SearchWork work(UINT64_MAX);
    quillmark::regex::PatternAccount budget(work);
    matches = 0;
    compiled->for_each_match(subject, budget, [&](const quillmark::regex::Match&) {
      ++matches;
      return true;
    });
    units += UINT64_MAX - work.units.remaining();
  }
  state.SetLabel(kind.name);
  state.counters["units"] = benchmark::Counter(static_cast<double>(units), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_unit"] = benchmark::Counter(static_cast<double>(units) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["code_bytes"] = static_cast<double>(compiled->compiled_size());
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_ClassTestUnits)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Arg: document size in KB. Twelve distinct classes of caseless ranges over CJK and Hangul
// (every character a new engine call): stopped by the analysis's share, at about 7 ns a unit.
void BM_CaselessClasses(benchmark::State& state) {
  std::string yaml = "profile_defaults:\n  forbidden_patterns:\n";
  for (int i = 0; i < 12; ++i) {
    yaml += "    - '[" + repeated("\u0250-\u029E", 98) + std::string(1, static_cast<char>('a' + i)) + "]'\n";
  }
  run_hostile(state, yaml, cycling_cjk(static_cast<std::size_t>(state.range(0)) << 10));
}
BENCHMARK(BM_CaselessClasses)->Arg(1024)->Arg(5120)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The compiled-in configuration with realistic patterns in every profile pattern list.
const std::string FULL_RULE_SET =
    "profile_defaults:\n"
    "  banned_headings: ['^#+\\s*(?:introduction|overview|conclusion)\\b', '\\?\\s*$', '^#{5,}']\n"
    "  template_phrases: ['\\b(?:simply|obviously|clearly)\\b', '\\bin order to\\b', '\\b(?:very|really) \\w+']\n"
    "  required_patterns: ['(?m)^## ', '\\blicen[cs]e\\b', '(?s)```.*?```']\n"
    "  forbidden_patterns: ['\\btodo\\b', '\\w+ly\\b', '(?s)<!--.*?-->', '\\b(\\w+) (?:and|or) \\w+\\b', '(?m)^\\s*>.*$']\n";

// Arg 0: default budgets (the linear-time matcher); 1: no budgets (the engine alone).
void BM_CorpusFullRuleSet(benchmark::State& state) {
  const std::string book = quillmark::bench::rust_book_text();
  if (book.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  const auto analyzer = try_build(FULL_RULE_SET).value();
  const quillmark::CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  std::optional<quillmark::PatternWork> work = quillmark::PatternWork{};
  if (state.range(0) == 1) work.reset();
  quillmark::AnalysisReport report;
  for (auto _ : state) {
    report = analyzer->analyze_document(book, profile, work);
    benchmark::DoNotOptimize(report);
  }
  state.counters["findings"] = static_cast<double>(report.findings.size());
  state.counters["stopped"] = static_cast<double>(report.stopped_patterns.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(book.size()));
}
BENCHMARK(BM_CorpusFullRuleSet)->ArgName("mode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
