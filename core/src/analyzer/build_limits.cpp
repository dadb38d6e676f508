/*
 * Builds the SetupError for each bound declared in build_limits.hpp, each message naming the
 * bound's value and what it counts, so a user sees which limit their configuration went over.
 * These functions compare no counts themselves; they only format the text.
 */
#include "analyzer/build_limits.hpp"

#include <string>

namespace quillmark {

SetupError too_many_patterns() {
  // Message reads, for example, "too many patterns: more than 10000 distinct patterns in
  // `templates` and the profiles"; std::to_string prints the bound without digit separators.
  return SetupError("too many patterns: more than " + std::to_string(MAX_CONFIGURED_PATTERNS) +
                    " distinct patterns in `templates` and the profiles");
}

SetupError too_many_templates() {
  return SetupError("too many templates: more than " + std::to_string(MAX_TEMPLATES) + " entries in `templates`");
}

SetupError too_many_profiles() {
  return SetupError("too many profiles: more than " + std::to_string(MAX_PROFILES) + " entries in `profiles`");
}

SetupError too_many_globs() {
  return SetupError("too many globs: more than " + std::to_string(MAX_GLOBS) + " globs over all profiles");
}

namespace {

// Shared tail of the three pattern-size messages, as instructions, compiled code and character
// tests are each summed over the same distinct patterns.
const char* const kOverDistinctPatterns = " over the distinct patterns in `templates` and the profiles";

}  // namespace

SetupError too_many_instructions() {
  return SetupError("patterns too large: more than " + std::to_string(MAX_CONFIGURED_INSTRUCTIONS) +
                    " matcher instructions" + kOverDistinctPatterns);
}

SetupError too_much_compiled_code() {
  // Byte bounds appear in whole MiB by integer division: 64 * 1024 * 1024 prints as "64 MiB", and
  // a bound that is not a whole number of MiB would print rounded down.
  return SetupError("patterns too large: more than " + std::to_string(MAX_COMPILED_PATTERN_BYTES / (1024 * 1024)) +
                    " MiB of compiled code" + kOverDistinctPatterns);
}

SetupError too_many_engine_tests() {
  return SetupError("patterns too large: more than " + std::to_string(MAX_CONFIGURED_ENGINE_TESTS) +
                    " character classes" + kOverDistinctPatterns);
}

// With lists = "phrase lists" the message ends "over the distinct phrase lists of the profiles",
// so one function serves both the phrase lists and the `broad_terms` lists.
SetupError too_many_distinct_list_entries(const std::string& lists) {
  return SetupError("profiles too large: more than " + std::to_string(MAX_DISTINCT_LIST_ENTRIES) +
                    " entries over the distinct " + lists + " of the profiles");
}

SetupError list_automata_too_large() {
  return SetupError("phrase lists too large: more than " + std::to_string(MAX_LIST_AUTOMATON_BYTES / (1024 * 1024)) +
                    " MiB of matcher tables over the phrase lists and the profiles' phrase and `broad_terms` lists");
}

SetupError too_many_resolved_entries() {
  // The message states that inherited entries count once in every extending profile, which
  // explains how a long `extends` chain reaches this bound with few entries written.
  return SetupError("profiles too large: more than " + std::to_string(MAX_RESOLVED_ENTRIES) +
                    " list entries over all profiles, each inherited entry counted in every profile that extends it");
}

SetupError too_many_resolved_bytes() {
  return SetupError("profiles too large: more than " + std::to_string(MAX_RESOLVED_BYTES / (1024 * 1024)) +
                    " MiB of list entries over all profiles, each inherited entry counted in every profile that extends it");
}

}  // namespace quillmark
