// What several benchmarks share: the memory figure they report, and the timed loop of an
// analysis.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "analyzer/analyzer.hpp"

namespace quillmark::bench {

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
