// Scan speed of the platform matchers over 1 MB of prose (the Rust book, repeated to size, or
// generated text when the corpus is absent): the phrase matcher with the default buzzword list,
// and find_all of two built-in regular expressions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analyzer/patterns.hpp"
#include "config/config.hpp"
#include "corpus.hpp"
#include "match/phrase_matcher.hpp"

namespace {

// 1 << 20 is 1,048,576 bytes; both the corpus text and the generated text are cut to exactly this
// length.
constexpr std::size_t kTextSize = 1 << 20;

// Picks words with a linear congruential generator seeded at 1, so every run builds the same text.
std::string generated_text() {
  static const char* const words[] = {"the", "compiler", "checks", "ownership", "of", "each", "value", "and",
                                      "leverage", "a", "robust", "borrow", "rules", "seamless", "when", "code",
                                      "moves", "into", "functions.", "Moreover,", "types", "delve", "scalable"};
  std::string text;
  unsigned state = 1;
  while (text.size() < kTextSize) {
    // Unsigned arithmetic wraps modulo 2^32, so the step is well defined however large the product
    // gets.
    state = state * 1103515245u + 12345u;
    // The bits from 16 up choose one of the 23 words; the low bits of this generator repeat
    // quickly, so they are not used.
    text += words[(state >> 16) % (sizeof words / sizeof *words)];
    // About one separator in 13 is a newline, so the text has lines rather than one long line.
    text += (state >> 8) % 13 == 0 ? '\n' : ' ';
  }
  return text;
}

// 1 MB of text, built once.
const std::string& text_1mb() {
  // A function-local static is built on the first call only; every benchmark then reads the same
  // buffer, and the first call happens before a timed loop.
  static const std::string text = [] {
    const std::string source = quillmark::bench::rust_book_text();
    // The generated text overshoots by up to one word and its separator, so substr trims it to the
    // size.
    if (source.empty()) return generated_text().substr(0, kTextSize);
    std::string out;
    while (out.size() < kTextSize) out += source;
    out.resize(kTextSize);
    return out;
  }();
  return text;
}

void BM_PhraseMatcherBuzzwords(benchmark::State& state) {
  // The matcher is built once outside the loop, so only the scan is timed.
  const quillmark::match::PhraseMatcher matcher(quillmark::Config::default_value().buzzwords.throttle);
  const std::string& text = text_1mb();
  std::size_t matches = 0;
  for (auto _ : state) {
    // Reset on each iteration, so the counter reports the matches of one pass rather than the
    // total.
    matches = 0;
    matcher.for_each(text, [&](const quillmark::match::PhraseMatch&) {
      ++matches;
      return true;
    });
    // Keeps the count observable so the scan that produces it cannot be dropped as dead code.
    benchmark::DoNotOptimize(matches);
  }
  // Bytes per pass times passes lets the framework report throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["phrases"] = static_cast<double>(matcher.phrase_count());
}
BENCHMARK(BM_PhraseMatcherBuzzwords)->Unit(benchmark::kMillisecond);

void BM_PhraseMatcherBuild(benchmark::State& state) {
  const auto phrases = quillmark::Config::default_value().buzzwords.throttle;
  for (auto _ : state) {
    // Construction sits inside the loop, so this times building the matcher; the phrase list is
    // copied once, before it.
    quillmark::match::PhraseMatcher matcher(phrases);
    benchmark::DoNotOptimize(matcher);
  }
}
BENCHMARK(BM_PhraseMatcherBuild)->Unit(benchmark::kMicrosecond);

// The shared body of the regex benchmarks, with the same text and the same per-pass counting as
// the phrase benchmark.
void regex_find_all(benchmark::State& state, const quillmark::regex::Regex& re) {
  const std::string& text = text_1mb();
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    re.for_each_match(text, [&](const quillmark::regex::Match&) {
      ++matches;
      return true;
    });
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(matches);
}

void BM_RegexFindAllPassiveVoice(benchmark::State& state) { regex_find_all(state, quillmark::passive_voice_regex()); }
BENCHMARK(BM_RegexFindAllPassiveVoice)->Unit(benchmark::kMillisecond);

void BM_RegexFindAllUrl(benchmark::State& state) { regex_find_all(state, quillmark::url_regex()); }
BENCHMARK(BM_RegexFindAllUrl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
