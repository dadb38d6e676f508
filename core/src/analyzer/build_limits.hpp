// Build limits: bounds on what one configuration may make an analyzer build. A configuration
// file is untrusted input, and building costs time and memory for each distinct configured
// pattern (compiled for the linear-time matcher, with its character tests), for each profile,
// and for each entry of each resolved profile's lists: a profile holds every entry it inherits
// along its `extends` chain, so a long chain holds quadratically many. These bounds keep the
// build of any file the server reads to a few seconds and a few hundred MB, far above what a
// real configuration needs (tens of patterns, a handful of profiles). Going over one fails
// construction with a SetupError that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error/setup_error.hpp"

namespace quillmark {

// Distinct pattern texts over `templates` and the four pattern lists of every profile.
inline constexpr std::size_t MAX_CONFIGURED_PATTERNS = 10'000;
// States of one configured pattern on the linear-time matcher ((instruction, k) pairs, counted
// repeats expanded; the scratch of a search and the work at each position are in proportion to
// them): a pattern that expands further fails as invalid, naming the bound.
inline constexpr std::size_t MAX_PATTERN_STATES = 10'000;
// Bytes of one configured pattern as written: well above real patterns, and what every finding
// of the pattern carries in its message (a pattern may match at every character).
inline constexpr std::size_t MAX_PATTERN_BYTES = 512;
// Instructions of the linear-time matcher's programs, bytes of the engine's compiled code (the
// character tests' included, each counted in every pattern that holds it), and character tests
// that the engine decides (each compiled, and its answers for ASCII tabled, when the pattern is
// compiled: some microseconds each), over all distinct configured patterns. The pool stops at
// the first pattern that takes any past its bound, so what a configuration can make the
// analyzer hold, and the time its build takes, stay within them.
inline constexpr std::uint64_t MAX_CONFIGURED_INSTRUCTIONS = 1'000'000;
inline constexpr std::uint64_t MAX_COMPILED_PATTERN_BYTES = 64ULL * 1024 * 1024;
inline constexpr std::uint64_t MAX_CONFIGURED_ENGINE_TESTS = 50'000;

// Non-blank entries of `templates`, repeated ones included: every profile runs all of them.
inline constexpr std::size_t MAX_TEMPLATES = MAX_CONFIGURED_PATTERNS;
// Entries of `profiles`.
inline constexpr std::size_t MAX_PROFILES = 20'000;
// Globs over all entries of `profiles`.
inline constexpr std::size_t MAX_GLOBS = 50'000;
// Entries over the distinct phrase lists of the profiles (each built into one matcher), and
// likewise over their distinct `broad_terms` lists (each built into one scanner).
inline constexpr std::size_t MAX_DISTINCT_LIST_ENTRIES = 500'000;
// Bytes of the automata built from lists, each counted before it is built (its planned_bytes):
// the phrase matchers of the five top-level phrase lists and of each distinct call-to-action and
// confidence list of the profiles, and the sentence scanner of each distinct `broad_terms`
// list. A matcher's table holds a row of byte classes per state, so a few hundred KB of
// distinct phrase text can fill it; building one takes about twice its size while it lasts.
inline constexpr std::uint64_t MAX_LIST_AUTOMATON_BYTES = 64ULL * 1024 * 1024;
// Entries, and their bytes, of the nine lists over every resolved profile ("default" included),
// an inherited entry counted in every profile that inherits it.
inline constexpr std::uint64_t MAX_RESOLVED_ENTRIES = 4'000'000;
inline constexpr std::uint64_t MAX_RESOLVED_BYTES = 64ULL * 1024 * 1024;

SetupError too_many_patterns();
SetupError too_many_templates();
SetupError too_many_profiles();
SetupError too_many_globs();
SetupError too_many_instructions();
SetupError too_much_compiled_code();
SetupError too_many_engine_tests();
// `lists` names the lists, as in "phrase lists".
SetupError too_many_distinct_list_entries(const std::string& lists);
SetupError list_automata_too_large();
SetupError too_many_resolved_entries();
SetupError too_many_resolved_bytes();

}  // namespace quillmark
