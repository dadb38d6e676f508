// Categories and severities of findings. A Category is one byte; its value is its order in
// reports, in category counts and in sorting. Each has a kebab-case name (messages, client
// settings, ignore directives) and a PascalCase code name (diagnostic code).
// Thread safety: constants and pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

enum class Category : std::uint8_t {
  Puffery = 0,
  Buzzword,
  NegativeParallel,
  RuleOfThree,
  ConnectorGlut,
  Template,
  Weasel,
  Transition,
  Marketing,
  Structure,
  CallToAction,
  SentenceLength,
  Repetition,
  Cadence,
  Confidence,
  BroadTerm,
  Tone,
  EmDash,
  Formatting,
  QuoteStyle,
};

inline constexpr std::size_t CATEGORY_COUNT = 20;

// Kebab-case name, e.g. "negative-parallelism".
std::string_view category_name(Category category);
// PascalCase name, e.g. "NegativeParallel".
std::string_view category_code_name(Category category);
// Trims Unicode whitespace, lower-cases (full Unicode mapping), then matches a kebab-case name
// or one of the aliases "cta", "emdash", "negative-parallel".
std::optional<Category> category_from_name(std::string_view name);

enum class Severity : std::uint8_t { Error = 0, Warning = 1, Hint = 2, Information = 3 };

}  // namespace quillmark
