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
#include "yaml/reader.hpp"

namespace {

using quillmark::Analyzer;

std::shared_ptr<const Analyzer> build(const std::string& yaml_text) {
  auto tree = quillmark::yaml::parse(yaml_text);
  if (!tree) quillmark::fatal("benchmark configuration: YAML");
  auto config = quillmark::read_config_from_value(std::move(tree.value()));
  if (!config) quillmark::fatal("benchmark configuration: reading");
  auto analyzer = Analyzer::create(std::move(config.value()));
  if (!analyzer) quillmark::fatal("benchmark configuration: analyzer");
  return analyzer.value();
}

std::string headings_of_a(int headings, int length) {
  std::string text;
  for (int i = 0; i < headings; ++i) text += "# " + std::string(static_cast<std::size_t>(length), 'a') + "!\n\n";
  return text;
}

void run_analysis(benchmark::State& state, const std::string& yaml_text, const std::string& document) {
  const auto analyzer = build(yaml_text);
  std::size_t findings = 0;
  for (auto _ : state) {
    auto report = analyzer->analyze(document);
    findings = report.findings.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["findings"] = static_cast<double>(findings);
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

void run_build(benchmark::State& state, const std::string& yaml_text) {
  double grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = resident_mib();
    state.ResumeTiming();
    auto analyzer = build(yaml_text);
    state.PauseTiming();
    grown = resident_mib() - before;
    analyzer.reset();
    state.ResumeTiming();
  }
  state.counters["file_KiB"] = static_cast<double>(yaml_text.size()) / 1024.0;
  state.counters["analyzer_MiB"] = grown;
}

void BM_ExtendsChain(benchmark::State& state) { run_build(state, extends_chain(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ExtendsChain)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FlatProfiles(benchmark::State& state) { run_build(state, flat_profiles(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_FlatProfiles)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
