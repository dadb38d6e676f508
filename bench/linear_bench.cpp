// Scan speed of configured patterns against the engine over the Rust book (its Markdown files
// joined), with prose patterns: every match of the iteration, in bytes per second. BM_Linear
// compiles each pattern as the analyzer compiles a configured one and runs the counted search
// that AnalysisContext runs (on the linear-time matcher); BM_Engine searches the same source,
// case-insensitive, on the engine with its JIT. Without the corpus the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "analyzer/build_limits.hpp"
#include "corpus.hpp"
#include "regex/pattern_account.hpp"
#include "regex/regex.hpp"

namespace {

const std::string& book() {
  static const std::string text = quillmark::bench::rust_book_text();
  return text;
}

const char* const kPatterns[] = {"\\b\\w+ly\\b", "[^.!?\\n]{250,}", "\\b(?:very|really|quite)\\s+\\w+",
                                 "(?i)\\bin conclusion\\b"};

void BM_Linear(benchmark::State& state) {
  const std::string& text = book();
  if (text.empty()) {
    state.SkipWithError("Rust book corpus not found: skipped");
    return;
  }
  const char* pattern = kPatterns[state.range(0)];
  auto re = quillmark::regex::Regex::compile_configured(pattern, quillmark::MAX_PATTERN_STATES,
                                                         quillmark::MAX_PATTERN_BYTES);
  if (!re) {
    state.SkipWithError(re.error().message.c_str());
    return;
  }
  const quillmark::regex::Subject subject(text);
  std::size_t matches = 0;
  for (auto _ : state) {
    quillmark::regex::SearchWork work(UINT64_MAX);
    quillmark::regex::PatternAccount budget(work);
    matches = 0;
    re->for_each_match(subject, budget, [&](const quillmark::regex::Match&) {
      ++matches;
      return true;
    });
  }
  state.SetLabel(std::string(pattern) + " (" + std::to_string(matches) + " matches)");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Engine(benchmark::State& state) {
  const std::string& text = book();
  if (text.empty()) {
    state.SkipWithError("Rust book corpus not found: skipped");
    return;
  }
  const char* pattern = kPatterns[state.range(0)];
  auto re = quillmark::regex::Regex::compile("(?i)" + std::string(pattern));
  const quillmark::regex::Subject subject(text);
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    re->for_each_match(subject, [&](const quillmark::regex::Match&) {
      ++matches;
      return true;
    });
  }
  state.SetLabel(std::string(pattern) + " (" + std::to_string(matches) + " matches)");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Linear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
