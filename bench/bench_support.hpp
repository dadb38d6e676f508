// What several benchmarks share: the analyzer built from a configuration text, the memory
// figure they report, and the timed loop of an analysis.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "analyzer/analyzer.hpp"
#include "config/reader.hpp"
#include "yaml/reader.hpp"

namespace quillmark::bench {

// The analyzer built from the YAML text, as the server builds it, or the error text of a
// configuration it refuses.
inline Result<std::shared_ptr<const Analyzer>, std::string> try_build(const std::string& yaml_text) {
  auto tree = yaml::parse(yaml_text);
  if (!tree) fatal("benchmark configuration: YAML");
  auto config = read_config_from_value(std::move(tree.value()));
  if (!config) fatal("benchmark configuration: reading");
  auto analyzer = Analyzer::create(std::move(config.value()));
  if (!analyzer) return make_error(analyzer.error().to_string());
  return analyzer.value();
}

// Peak resident memory of the process so far, in MiB (0 where /proc is not there).
inline double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Times one analysis of `document` per iteration and reports its count of findings.
inline void time_analyses(benchmark::State& state, const Analyzer& analyzer, const std::string& document) {
  std::size_t findings = 0;
  for (auto _ : state) {
    auto report = analyzer.analyze(document);
    findings = report.findings.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["findings"] = static_cast<double>(findings);
}

}  // namespace quillmark::bench
