// Configurations that try to exhaust the analyzer.
//
// (The work of configured patterns in an analysis is measured in pattern_work_bench.cpp.)
// Long `extends` chains and many profiles: building the analyzer from the YAML text (read and
// constructed, as the server does at initialize), with the memory the finished analyzer keeps
// (resident set growth while it is alive):
//   - a chain of 1,000 and of 2,000 profiles, each extending the last and adding one pattern;
//   - 10,000 flat profiles, each with one glob and no rules of its own.
// Configuration files as large as the server reads (16 MiB) or beyond the analyzer's build
// bounds, each made of one kind of item: distinct templates, one template repeated (with 20,000
// profiles), flat profiles, throttled phrases, globs, one long pattern, and chains that add one entry per profile to a pattern, template,
// phrase or broad-term list or repeat one 1 MiB entry. Each reports the time to build the
// analyzer or to refuse the configuration (the label then holds the error) and the peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/reader.hpp"
#include "bench_support.hpp"
#include "yaml/reader.hpp"

namespace {

using quillmark::bench::peak_mib;

using quillmark::Analyzer;

using quillmark::bench::try_build;


// Resident memory in MiB, after handing freed memory back to the system.
double resident_mib() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Each profile extends the one before and adds one pattern, to each of the four pattern
// lists in turn.
std::string extends_chain(int profiles) {
  static const char* const lists[] = {"banned_headings", "template_phrases", "required_patterns",
                                      "forbidden_patterns"};
  std::string yaml = "profiles:\n";
  for (int i = 0; i < profiles; ++i) {
    yaml += "  - name: p" + std::to_string(i) + "\n";
    yaml += "    globs: ['dir" + std::to_string(i) + "/**']\n";
    if (i > 0) yaml += "    extends: p" + std::to_string(i - 1) + "\n";
    yaml += "    rules:\n      " + std::string(lists[i % 4]) + ": ['\\bword" + std::to_string(i) + "\\b']\n";
  }
  return yaml;
}

std::string flat_profiles(int profiles) {
  std::string yaml = "profiles:\n";
  for (int i = 0; i < profiles; ++i) {
    yaml += "  - name: p" + std::to_string(i) + "\n";
    yaml += "    globs: ['dir" + std::to_string(i) + "/**']\n";
  }
  return yaml;
}

// Builds the analyzer from the YAML text, as the server does at initialize. A configuration
// the analyzer refuses is reported in the label with the time it took to refuse it. peak_MiB
// is the process's peak so far: run one case alone (--benchmark_filter) to read it for that
// case.
void run_build(benchmark::State& state, const std::string& yaml_text) {
  double grown = 0;
  std::string refused;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = resident_mib();
    state.ResumeTiming();
    auto analyzer = try_build(yaml_text);
    state.PauseTiming();
    grown = resident_mib() - before;
    refused = analyzer ? "" : analyzer.error();
    state.ResumeTiming();
  }
  state.counters["file_KiB"] = static_cast<double>(yaml_text.size()) / 1024.0;
  state.counters["analyzer_MiB"] = grown;
  state.counters["peak_MiB"] = peak_mib();
  if (!refused.empty()) state.SetLabel("refused: " + refused.substr(0, 160));
}

void BM_ExtendsChain(benchmark::State& state) { run_build(state, extends_chain(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ExtendsChain)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FlatProfiles(benchmark::State& state) { run_build(state, flat_profiles(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_FlatProfiles)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Configurations as large as the server reads (just under 16 MiB) or a given count of entries,
// made of many small items: the cost of building an analyzer grows with each.
constexpr std::size_t FILE_BOUND = 16 * 1024 * 1024 - 4096;

// `head` followed by item(0), item(1), ... while the text stays under `bytes`, at most `count`
// items (0: no count).
template <typename Item>
std::string repeated(std::string head, Item item, std::size_t bytes, std::int64_t count) {
  for (std::int64_t i = 0; count == 0 || i < count; ++i) {
    std::string next = item(i);
    if (head.size() + next.size() > bytes) break;
    head += next;
  }
  return head;
}

// Arg: the count of items; 0 fills the file up to FILE_BOUND.
std::string many_templates(std::int64_t count) {
  return repeated("templates:\n  ban:\n", [](std::int64_t i) { return "  - w" + std::to_string(i) + "\n"; },
                  FILE_BOUND, count);
}
void BM_ManyTemplates(benchmark::State& state) { run_build(state, many_templates(state.range(0))); }
BENCHMARK(BM_ManyTemplates)->Arg(10000)->Arg(100000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One template repeated `count` times, then as many flat profiles as fit: every profile runs
// every entry of `templates`.
std::string repeated_templates(std::int64_t count) {
  std::string yaml = repeated("templates:\n  ban:\n", [](std::int64_t) { return std::string("  - x\n"); }, FILE_BOUND,
                              count);
  return repeated(yaml + "profiles:\n", [](std::int64_t i) { return "- {name: p" + std::to_string(i) + "}\n"; },
                  FILE_BOUND, 20'000);
}
void BM_RepeatedTemplates(benchmark::State& state) { run_build(state, repeated_templates(state.range(0))); }
BENCHMARK(BM_RepeatedTemplates)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string many_flat_profiles(std::int64_t count) {
  return repeated("profiles:\n", [](std::int64_t i) { return "- {name: p" + std::to_string(i) + "}\n"; },
                  FILE_BOUND, count);
}
void BM_ManyFlatProfiles(benchmark::State& state) { run_build(state, many_flat_profiles(state.range(0))); }
BENCHMARK(BM_ManyFlatProfiles)->Arg(20000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string many_throttled(std::int64_t count) {
  return repeated("buzzwords:\n  throttle:\n", [](std::int64_t i) { return "  - b" + std::to_string(i) + "\n"; },
                  FILE_BOUND, count);
}
void BM_ManyThrottled(benchmark::State& state) { run_build(state, many_throttled(state.range(0))); }
BENCHMARK(BM_ManyThrottled)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A chain in which each profile extends the last and adds one short entry to `list`: every
// profile holds all the entries before it.
std::string chain_adding(const std::string& list, std::int64_t count) {
  return repeated("profiles:\n- {name: p0, rules: {" + list + ": [x0]}}\n",
                  [&list](std::int64_t i) {
                    const std::string n = std::to_string(i + 1);
                    return "- {name: p" + n + ", extends: p" + std::to_string(i) + ", rules: {" + list + ": [x" + n +
                           "]}}\n";
                  },
                  FILE_BOUND, count);
}
void BM_ChainAddingPatterns(benchmark::State& state) {
  run_build(state, chain_adding("forbidden_patterns", state.range(0)));
}
BENCHMARK(BM_ChainAddingPatterns)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_ChainAddingTemplates(benchmark::State& state) {
  run_build(state, chain_adding("template_phrases", state.range(0)));
}
BENCHMARK(BM_ChainAddingTemplates)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_ChainAddingPhrases(benchmark::State& state) {
  run_build(state, chain_adding("call_to_action_phrases", state.range(0)));
}
BENCHMARK(BM_ChainAddingPhrases)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_ChainAddingBroadTerms(benchmark::State& state) {
  run_build(state, chain_adding("broad_terms", state.range(0)));
}
BENCHMARK(BM_ChainAddingBroadTerms)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A chain that repeats one long entry: each profile adds nothing new, yet holds every entry
// before it.
std::string long_entry_chain(std::int64_t count) {
  return repeated("profiles:\n- {name: p0, rules: {broad_terms: [" + std::string(1 << 20, 'x') + "]}}\n",
                  [](std::int64_t i) {
                    return "- {name: p" + std::to_string(i + 1) + ", extends: p" + std::to_string(i) + "}\n";
                  },
                  FILE_BOUND, count);
}
void BM_LongEntryChain(benchmark::State& state) { run_build(state, long_entry_chain(state.range(0))); }
BENCHMARK(BM_LongEntryChain)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string many_globs(std::int64_t count) {
  return repeated("profiles:\n- name: p\n  globs:\n", [](std::int64_t i) { return "  - d" + std::to_string(i) + "/**\n"; },
                  FILE_BOUND, count);
}
void BM_ManyGlobs(benchmark::State& state) { run_build(state, many_globs(state.range(0))); }
BENCHMARK(BM_ManyGlobs)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One template pattern that fills the file.
void BM_OneLongPattern(benchmark::State& state) {
  std::string alternation = "templates:\n  ban: ['a";
  for (std::int64_t i = 0; alternation.size() < FILE_BOUND - 16; ++i) alternation += "|b" + std::to_string(i);
  run_build(state, alternation + "']\n");
}
BENCHMARK(BM_OneLongPattern)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
