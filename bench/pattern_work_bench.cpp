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
// default budgets, without budgets, and with every pattern on the linear-time matcher.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analyzer/analyzer.hpp"
#include "bench_support.hpp"
#include "corpus.hpp"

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
