/*
 * Turns a Category into its kebab-case or PascalCase name through two tables indexed by the enum's
 * value, and parses a user-written name back into a Category. Both tables must list their names in
 * the enum's declared order, since the index is the value.
 */
#include "analyzer/category.hpp"

#include <string>

#include "text/utf8.hpp"
#include "util/result.hpp"

namespace quillmark {
namespace {

// Entry i names Category value i, so index 2 is "negative-parallelism" for NegativeParallel;
// reordering either the enum or this table breaks names and parsing.
constexpr std::array<std::string_view, CATEGORY_COUNT> KEBAB_NAMES = {
    "puffery",        "buzzword",   "negative-parallelism", "rule-of-three", "connector-glut",
    "template",       "weasel",     "transition",           "marketing",     "structure",
    "call-to-action", "sentence-length", "repetition",      "cadence",       "confidence",
    "broad-term",     "tone",       "em-dash",              "formatting",    "quote-style",
};

constexpr std::array<std::string_view, CATEGORY_COUNT> CODE_NAMES = {
    "Puffery",      "Buzzword",       "NegativeParallel", "RuleOfThree", "ConnectorGlut",
    "Template",     "Weasel",         "Transition",       "Marketing",   "Structure",
    "CallToAction", "SentenceLength", "Repetition",       "Cadence",     "Confidence",
    "BroadTerm",    "Tone",           "EmDash",           "Formatting",  "QuoteStyle",
};

struct Alias {
  std::string_view name;
  Category category;
};

// Extra spellings accepted only when parsing; names written out always come from KEBAB_NAMES.
constexpr std::array<Alias, 3> ALIASES = {{
    {"cta", Category::CallToAction},
    {"emdash", Category::EmDash},
    {"negative-parallel", Category::NegativeParallel},
}};

// Guards the table lookups: a Category made from a byte of 20 or more stops the program through
// fatal instead of reading past the arrays.
std::size_t index_of(Category category) {
  const auto i = static_cast<std::size_t>(category);
  if (i >= CATEGORY_COUNT) fatal("category value out of range");
  return i;
}

}  // namespace

std::string_view category_name(Category category) { return KEBAB_NAMES[index_of(category)]; }

std::string_view category_code_name(Category category) { return CODE_NAMES[index_of(category)]; }

std::optional<Category> category_from_name(std::string_view name) {
  // Trimming and lower-casing first lets " CTA " match the alias "cta" and "Em-Dash" match
  // "em-dash".
  const std::string key = text::to_lower(text::trim(name));
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) {
    if (KEBAB_NAMES[i] == key) return static_cast<Category>(i);
  }
  // Aliases are tried only after every kebab name; none of them equals a kebab name, so the order
  // changes no result.
  for (const Alias& alias : ALIASES) {
    if (alias.name == key) return alias.category;
  }
  // An empty, blank or unknown name gives no category.
  return std::nullopt;
}

}  // namespace quillmark
