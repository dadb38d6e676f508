// Test harness for the rule families: runs rule steps over one text in a fresh analysis
// context, under the default profile of the compiled-in configuration as a case changes it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace quillmark::testing {

using Rule = void (*)(AnalysisContext&);
using ConfigChange = std::function<void(Config&)>;

// The findings of `rules`, run in order over `text`; an empty list when the changed
// configuration does not build (the test is then marked failed).
inline std::vector<Finding> run_rules(const std::vector<Rule>& rules, const std::string& text,
                                      const ConfigChange& change = nullptr) {
  Config config = Config::default_value();
  if (change) change(config);
  auto analyzer = Analyzer::create(std::move(config));
  if (!analyzer.ok()) {
    ADD_FAILURE() << "analyzer not built: " << analyzer.error().to_string();
    return {};
  }
  const CompiledProfile& profile = analyzer.value()->compiled_profiles().at("default");
  AnalysisContext context(*analyzer.value(), profile, text);
  for (Rule rule : rules) rule(context);
  return context.findings();
}

inline const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Hint: return "hint";
    case Severity::Information: return "information";
  }
  return "?";
}

}  // namespace quillmark::testing
