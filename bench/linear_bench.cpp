// Scan speed of the linear-time matcher against the engine over the Rust book (its Markdown
// files joined), with prose patterns: every match of the iteration, in bytes per second. Without
// the corpus the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.hpp"
#include "regex/linear.hpp"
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
  auto matcher = quillmark::regex::LinearMatcher::compile(pattern, 100'000);
  if (!matcher) {
    state.SkipWithError(matcher.error().c_str());
    return;
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    quillmark::regex::LinearWork work(UINT64_MAX);
    matches = 0;
    matcher->for_each_match(text, work, [&](const quillmark::regex::Match&) {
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
  auto re = quillmark::regex::Regex::compile(pattern);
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
