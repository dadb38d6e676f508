// Finding (one reported problem) and AnalysisReport (the result of one analysis).
// Thread safety: plain value types.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/category.hpp"

namespace quillmark {

struct Finding {
  std::string message;
  std::string snippet;
  std::optional<std::string> suggestion;
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based, in characters
  std::size_t start = 0;   // byte offset
  std::size_t end = 0;     // byte offset, exclusive
  Severity severity = Severity::Warning;
  Category category = Category::Puffery;
  bool operator==(const Finding&) const = default;
};

struct AnalysisReport {
  std::vector<Finding> findings;              // in the order the rules pushed them
  std::string profile_name;
  std::size_t word_count = 0;
  std::map<Category, std::size_t> category_counts;  // only categories with findings
  // The configured patterns (their compiled texts) that spent their matching budget in this
  // analysis and so stopped matching, each once, in the analyzer's pattern order.
  std::vector<std::string> stopped_patterns;
};

}  // namespace quillmark
