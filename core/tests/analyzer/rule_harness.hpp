// Test harness for the rule families: runs rule steps over one text in a fresh analysis
// context, under the default profile of the compiled-in configuration as a case changes it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analysis_context.hpp"
#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace quillmark::testing {

using Rule = void (*)(AnalysisContext&);
using ConfigChange = std::function<void(Config&)>;

// A finding with its texts read back from the text that was analysed, as owned values: what the
// rule tests compare.
struct PlainFinding {
  std::string message;
  std::string snippet;
  std::optional<std::string> suggestion;
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  Severity severity = Severity::Warning;
  Category category = Category::Puffery;
  bool operator==(const PlainFinding&) const = default;
};

inline PlainFinding plain(const Finding& f, std::string_view text) {
  const auto suggestion = f.suggestion();
  return PlainFinding{f.message(text),
                      std::string(f.snippet(text)),
                      suggestion ? std::optional<std::string>(*suggestion) : std::nullopt,
                      f.line,
                      f.column,
                      f.start,
                      f.end,
                      f.severity,
                      f.category};
}

inline std::vector<PlainFinding> plain(const std::vector<Finding>& findings, std::string_view text) {
  std::vector<PlainFinding> out;
  for (const Finding& f : findings) out.push_back(plain(f, text));
  return out;
}

// The findings of `rules`, run in order over `text`; an empty list when the changed
// configuration does not build (the test is then marked failed).
inline std::vector<PlainFinding> run_rules(const std::vector<Rule>& rules, const std::string& text,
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
  return plain(context.findings(), text);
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
