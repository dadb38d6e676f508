// Configurations that try to exhaust the analyzer.
//
// Runaway patterns: one analysis with a configured pattern that backtracks without end or
// merely quadratically. The time of one analysis is what the server spends on every edit:
//   - banned heading '(a+)+$' over 50 headings of 40 a's (and a "!", so that no heading
//     matches and every start position backtracks without end);
//   - the same pattern 40 times in templates.ban, over the same headings; and 40 patterns that
//     differ only by a comment, each compiled (and budgeted) on its own;
//   - template '(?:a|b)*[^ab]' over 100,000 a's;
//   - forbidden pattern '[\s\S]{0,20000}zzzq' (and {0,50000}) over the first 100 KB of the
//     corpus: a repeat of one character class that the compiled engine scans without counting
//     backtracking steps, stopped by the search time each pattern may spend (counter "stopped").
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
// Budgets change no result within them: over every file of the corpus (the Rust book), the full
// rule set (the compiled-in configuration with patterns in all four profile pattern lists) gives
// the same reports with and without pattern budgets, and so does the whole book as one text;
// BM_CorpusBudgetEquivalence fails otherwise. BM_CorpusFullRuleSet times both over the whole book.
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

// The analyzer built from the YAML text, or the error text of a configuration it refuses.
quillmark::Result<std::shared_ptr<const Analyzer>, std::string> try_build(const std::string& yaml_text) {
  auto tree = quillmark::yaml::parse(yaml_text);
  if (!tree) quillmark::fatal("benchmark configuration: YAML");
  auto config = quillmark::read_config_from_value(std::move(tree.value()));
  if (!config) quillmark::fatal("benchmark configuration: reading");
  auto analyzer = Analyzer::create(std::move(config.value()));
  if (!analyzer) return quillmark::make_error(analyzer.error().to_string());
  return analyzer.value();
}

std::shared_ptr<const Analyzer> build(const std::string& yaml_text) {
  auto analyzer = try_build(yaml_text);
  if (!analyzer) quillmark::fatal("benchmark configuration: analyzer");
  return analyzer.value();
}

std::string headings_of_a(int headings, int length) {
  std::string text;
  for (int i = 0; i < headings; ++i) text += "# " + std::string(static_cast<std::size_t>(length), 'a') + "!\n\n";
  return text;
}

void run_analysis(benchmark::State& state, const std::string& yaml_text, const std::string& document) {
  quillmark::bench::time_analyses(state, *build(yaml_text), document);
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

std::vector<std::string> corpus_files();

void BM_ScanningForbiddenPattern(benchmark::State& state) {
  std::string book;
  for (const std::string& text : corpus_files()) book += text + "\n";
  if (book.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  const std::string document = book.substr(0, 100'000);
  const std::string yaml =
      "profile_defaults:\n  forbidden_patterns: ['[\\s\\S]{0," + std::to_string(state.range(0)) + "}zzzq']\n";
  const auto analyzer = build(yaml);
  std::size_t stopped = 0;
  for (auto _ : state) {
    auto report = analyzer->analyze(document);
    stopped = report.stopped_patterns.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["stopped"] = static_cast<double>(stopped);
}
BENCHMARK(BM_ScanningForbiddenPattern)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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

// The compiled-in configuration with realistic patterns in every profile pattern list.
const std::string FULL_RULE_SET =
    "profile_defaults:\n"
    "  banned_headings: ['^#+\\s*(?:introduction|overview|conclusion)\\b', '\\?\\s*$', '^#{5,}']\n"
    "  template_phrases: ['\\b(?:simply|obviously|clearly)\\b', '\\bin order to\\b', '\\b(?:very|really) \\w+']\n"
    "  required_patterns: ['(?m)^## ', '\\blicen[cs]e\\b', '(?s)```.*?```']\n"
    "  forbidden_patterns: ['\\btodo\\b', '\\w+ly\\b', '(?s)<!--.*?-->', '\\b(\\w+) \\1\\b', '(?m)^\\s*>.*$']\n";

std::vector<std::string> corpus_files() {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::path(QUILLMARK_CORPUS_DIR) / "rust-book";
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    texts.push_back(content.str());
  }
  return texts;
}

bool same_report(const quillmark::AnalysisReport& a, const quillmark::AnalysisReport& b) {
  return a.findings == b.findings && a.category_counts == b.category_counts && a.word_count == b.word_count &&
         a.stopped_patterns == b.stopped_patterns;
}

void BM_CorpusBudgetEquivalence(benchmark::State& state) {
  std::vector<std::string> files = corpus_files();
  std::string book;
  for (const std::string& text : files) book += text + "\n";
  files.push_back(book);
  if (files.size() == 1) {
    state.SkipWithError("corpus not found");
    return;
  }
  const auto analyzer = build(FULL_RULE_SET);
  const quillmark::CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  std::size_t identical = 0;
  std::size_t findings = 0;
  for (auto _ : state) {
    identical = 0;
    findings = 0;
    for (const std::string& text : files) {
      const auto budgeted = analyzer->analyze_document(text, profile);
      const auto unbudgeted = analyzer->analyze_document(text, profile, std::nullopt);
      identical += same_report(budgeted, unbudgeted) ? 1 : 0;
      findings += budgeted.findings.size();
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["identical"] = static_cast<double>(identical);
  state.counters["findings"] = static_cast<double>(findings);
  if (identical != files.size()) state.SkipWithError("budgets changed the report of a corpus file");
}
BENCHMARK(BM_CorpusBudgetEquivalence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CorpusFullRuleSet(benchmark::State& state) {
  std::string book;
  for (const std::string& text : corpus_files()) book += text + "\n";
  if (book.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  const auto analyzer = build(FULL_RULE_SET);
  const quillmark::CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const bool budgeted = state.range(0) != 0;
  std::size_t stopped = 0;
  for (auto _ : state) {
    auto report = budgeted ? analyzer->analyze_document(book, profile)
                           : analyzer->analyze_document(book, profile, std::nullopt);
    stopped = report.stopped_patterns.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["stopped"] = static_cast<double>(stopped);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(book.size()));
}
BENCHMARK(BM_CorpusFullRuleSet)->ArgName("budgeted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
