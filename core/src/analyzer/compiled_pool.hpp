// CompiledPool: the compiled parts that an analyzer shares among its lists and profiles. Each
// distinct pattern text is compiled once, and each distinct phrase list built into one matcher
// once, however many lists and profiles name it: a long `extends` chain repeats every inherited
// entry in every profile of the chain, and many profiles repeat the defaults.
// A compiled pattern is known by its PatternId, its index in the pool's PatternTable; an
// analysis keeps one matching budget per PatternId, so a pattern named in several lists shares
// one budget. Whatever holds ids keeps a shared reference to the table they index.
// Thread safety: filled on one thread while an analyzer is built; read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyzer/text_table.hpp"
#include "config/config.hpp"
#include "error/setup_error.hpp"
#include "match/phrase_matcher.hpp"
#include "regex/regex.hpp"
#include "util/result.hpp"

namespace quillmark {

using PatternId = std::uint32_t;
using PatternTable = std::vector<regex::Regex>;

class CompiledPool {
 public:
  // The id of the pattern compiled from `text` (as written in the configuration, matched
  // case-insensitively), compiled on first sight; the error says why it was refused.
  Result<PatternId, regex::PatternError> pattern(const std::string& text);
  // Whether pattern(text) stays within MAX_CONFIGURED_PATTERNS: the text is known, or there is
  // room for one more.
  bool admits(const std::string& text) const;
  // The first of MAX_CONFIGURED_INSTRUCTIONS, MAX_COMPILED_PATTERN_BYTES and
  // MAX_CONFIGURED_ENGINE_TESTS that the patterns compiled so far go past, if any; checked after
  // each pattern().
  std::optional<SetupError> size_error() const;

  // The matcher over the texts `phrases` names in `texts`, built on first sight; null for an
  // empty list. A list not seen before fails when it would take the matchers beyond
  // MAX_DISTINCT_LIST_ENTRIES phrases together, or the list automata beyond
  // MAX_LIST_AUTOMATON_BYTES.
  Result<std::shared_ptr<const match::PhraseMatcher>, SetupError> matcher(const TextIds& phrases,
                                                                          const TextTable& texts);
  // Counts an automaton of `bytes` toward MAX_LIST_AUTOMATON_BYTES, before it is built; false,
  // counting nothing, when it would go beyond the bound.
  bool take_automaton_bytes(std::uint64_t bytes);

  // The compiled patterns, indexed by PatternId; the table grows while the pool is filled.
  std::shared_ptr<const PatternTable> patterns() const { return patterns_; }

 private:
  std::shared_ptr<PatternTable> patterns_ = std::make_shared<PatternTable>();
  std::unordered_map<std::string, PatternId> pattern_ids_;
  std::uint64_t instructions_ = 0;
  std::uint64_t compiled_bytes_ = 0;
  std::uint64_t engine_tests_ = 0;
  std::map<TextIds, std::shared_ptr<const match::PhraseMatcher>> matchers_;
  std::size_t matcher_phrases_ = 0;
  std::uint64_t automaton_bytes_ = 0;
};

}  // namespace quillmark
