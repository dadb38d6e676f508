// Configured matching work outside the patterns themselves: choosing a document's profile by
// its path, building many globs, and the literal prefilter of the template patterns.
//   - BM_GlobSetStarQuestion: one glob set of 100 globs `*?*?*?*?*?*?*?*?*?*?*?*?e` (and
//     variants) matched against "docs/guide/getting-started.md", which none of them matches;
//   - BM_ProfileForPath: the same globs as 100 profiles, the profile of that path asked for
//     again and again, as on every edit of one document;
//   - BM_FirstChoiceUnderLongGlobs: the first choice of a profile for a path of 50 characters
//     under 50,000 globs of 300 bytes that the path almost matches;
//   - BM_BuildLongGlobs: an analyzer with 50,000 globs of about 300 bytes each (14.7 MB),
//     with the peak memory of the process (run it alone with --benchmark_filter to read it);
//   - BM_TemplatePrefilter: 10,000 template patterns `zzz` + 500 a's + `q` (all alike, or each
//     with a suffix of its own) over a document of blocks that start like them, 1 MB and 4 MB:
//     every block holds the three-byte piece by which the prefilter finds their literal;
//   - BM_BuildExpandingTemplates: the template prefilter of 10,000 patterns
//     `(?:a|b)(?:c|d)(?:e|f)(?:g|h)(?:i|j)` + 1,000 letters of their own, each of which needs
//     one of 32 literals of 1,005 bytes (10 MB of patterns), with the peak memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/rules/literal_prefilter.hpp"
#include "config/config.hpp"
#include "match/glob_set.hpp"
#include "bench_support.hpp"

namespace {

using quillmark::bench::peak_mib;

using quillmark::Analyzer;

std::shared_ptr<const Analyzer> build(quillmark::Config config) {
  auto analyzer = Analyzer::create(std::move(config));
  if (!analyzer) quillmark::fatal("benchmark configuration: analyzer");
  return analyzer.value();
}

constexpr const char* kPath = "docs/guide/getting-started.md";

// `*?` twelve times and a last character; the i-th glob differs from the others in the
// number of pairs (9 to 12) and in that character, so no two are equal.
std::string star_question_glob(int i) {
  std::string glob;
  for (int k = 0; k < 9 + i % 4; ++k) glob += "*?";
  return glob + static_cast<char>('e' + i % 2 * ('x' - 'e'));
}

void BM_GlobSetStarQuestion(benchmark::State& state) {
  std::vector<quillmark::match::Glob> globs;
  for (int i = 0; i < 100; ++i) {
    auto glob = quillmark::match::Glob::parse(star_question_glob(i));
    if (!glob) quillmark::fatal("benchmark glob");
    globs.push_back(std::move(glob.value()));
  }
  auto set = quillmark::match::GlobSet::build(std::move(globs));
  if (!set) quillmark::fatal("benchmark glob set");
  for (auto _ : state) benchmark::DoNotOptimize(set->is_match(kPath));
}
BENCHMARK(BM_GlobSetStarQuestion)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ProfileForPath(benchmark::State& state) {
  quillmark::Config config = quillmark::Config::default_value();
  for (int i = 0; i < 100; ++i) {
    quillmark::ProfileConfig profile;
    profile.name = "p" + std::to_string(i);
    profile.globs = {star_question_glob(i)};
    config.profiles.push_back(std::move(profile));
  }
  const auto analyzer = build(std::move(config));
  for (auto _ : state) benchmark::DoNotOptimize(analyzer->profile_for_path(kPath));
}
BENCHMARK(BM_ProfileForPath)->Unit(benchmark::kMicrosecond)->UseRealTime();

// About 294 bytes: a directory of its own, then stars, classes and literals.
std::string long_glob(int i) {
  std::string glob = "dir" + std::to_string(i) + "/**/";
  while (glob.size() < 280) glob += "ab*c?[x-z]";
  return glob + "/*.md";
}

void BM_BuildLongGlobs(benchmark::State& state) {
  quillmark::Config config = quillmark::Config::default_value();
  std::size_t bytes = 0;
  for (int p = 0; p < 100; ++p) {
    quillmark::ProfileConfig profile;
    profile.name = "p" + std::to_string(p);
    for (int g = 0; g < 500; ++g) {
      profile.globs.push_back(long_glob(p * 500 + g));
      bytes += profile.globs.back().size();
    }
    config.profiles.push_back(std::move(profile));
  }
  for (auto _ : state) {
    state.PauseTiming();
    quillmark::Config copy = config;
    state.ResumeTiming();
    benchmark::DoNotOptimize(build(std::move(copy)));
  }
  state.counters["globs_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_BuildLongGlobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first choice of a profile for a path under 50,000 globs of 300 bytes that keep every
// thread of the simulation alive to the path's end (`*?` 150 times, then a character the path
// does not end with), each path asked for once.
void BM_FirstChoiceUnderLongGlobs(benchmark::State& state) {
  quillmark::Config config = quillmark::Config::default_value();
  for (int p = 0; p < 100; ++p) {
    quillmark::ProfileConfig profile;
    profile.name = "p" + std::to_string(p);
    std::string glob;
    for (int k = 0; k < 150; ++k) glob += "*?";
    for (int g = 0; g < 500; ++g) profile.globs.push_back(glob + static_cast<char>('a' + g % 20));
    config.profiles.push_back(std::move(profile));
  }
  const auto analyzer = build(std::move(config));
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string path = "docs/guide/chapter-" + std::to_string(n++) + "/getting-started-with-it.mdz";
    benchmark::DoNotOptimize(analyzer->profile_for_path(path));
  }
}
BENCHMARK(BM_FirstChoiceUnderLongGlobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Arg 0: the document size in MiB; arg 1: 1 when each template has a suffix of its own.
void BM_TemplatePrefilter(benchmark::State& state) {
  const std::string stem = "zzz" + std::string(500, 'a');
  const bool distinct = state.range(1) != 0;
  quillmark::Config config = quillmark::Config::default_value();
  config.templates.ban.clear();
  for (int i = 0; i < 10'000; ++i) {
    config.templates.ban.push_back(stem + "q" + (distinct ? std::to_string(i) : std::string()));
  }
  const auto analyzer = build(std::move(config));
  std::string document;
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  while (document.size() < size) document += stem + " ";
  quillmark::bench::time_analyses(state, *analyzer, document);
}
BENCHMARK(BM_TemplatePrefilter)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_BuildExpandingTemplates(benchmark::State& state) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 10'000; ++i) {
    std::string tail = std::to_string(i);
    while (tail.size() < 1000) tail += static_cast<char>('k' + tail.size() % 13);
    patterns.push_back("(?i)(?:a|b)(?:c|d)(?:e|f)(?:g|h)(?:i|j)" + tail);
  }
  const std::vector<std::string_view> sources(patterns.begin(), patterns.end());
  for (auto _ : state) benchmark::DoNotOptimize(quillmark::rules::PatternPrefilter(sources));
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_BuildExpandingTemplates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
