#include "analyzer/compiled_pool.hpp"

#include <unordered_set>
#include <utility>

#include "analyzer/build_limits.hpp"
#include "config/default_lists.hpp"

namespace quillmark {

namespace {

// The compiled-in templates without an unbounded repeat (`+`, `*`, `{n,}`): literal phrases with
// a few alternatives, whose matches are short, so that the backtracking engine does a bounded
// amount of work at each start whatever the text. They are compiled for the engine (with its
// JIT) and searched there, each search charged for the bytes it scans; every other pattern runs
// on the linear-time matcher.
bool runs_on_engine(const std::string& written) {
  static const std::unordered_set<std::string> builtin = [] {
    std::unordered_set<std::string> bounded;
    for (const std::string& entry : default_lists::templates()) {
      if (entry.find_first_of("+*") == std::string::npos && entry.find(",}") == std::string::npos) {
        bounded.insert(entry);
      }
    }
    return bounded;
  }();
  return builtin.count(written) != 0;
}

Result<regex::Regex, regex::PatternError> compile(const std::string& written) {
  if (!runs_on_engine(written)) return regex::Regex::compile_configured(written, MAX_PATTERN_STATES, MAX_PATTERN_BYTES);
  auto compiled = regex::Regex::compile("(?i)" + written);
  if (!compiled) return make_error(regex::PatternError{compiled.error(), compiled.error()});
  return std::move(compiled.value());
}

}  // namespace

Result<PatternId, regex::PatternError> CompiledPool::pattern(const std::string& text) {
  if (auto found = pattern_ids_.find(text); found != pattern_ids_.end()) return found->second;
  auto compiled = compile(text);
  if (!compiled) return make_error(std::move(compiled.error()));
  instructions_ += compiled.value().linear_instructions();
  engine_tests_ += compiled.value().engine_tests();
  compiled_bytes_ += compiled.value().compiled_size();
  const auto id = static_cast<PatternId>(patterns_->size());
  patterns_->push_back(std::move(compiled.value()));
  pattern_ids_.emplace(text, id);
  return id;
}

std::optional<SetupError> CompiledPool::size_error() const {
  if (instructions_ > MAX_CONFIGURED_INSTRUCTIONS) return too_many_instructions();
  if (compiled_bytes_ > MAX_COMPILED_PATTERN_BYTES) return too_much_compiled_code();
  if (engine_tests_ > MAX_CONFIGURED_ENGINE_TESTS) return too_many_engine_tests();
  return std::nullopt;
}

bool CompiledPool::admits(const std::string& text) const {
  return patterns_->size() < MAX_CONFIGURED_PATTERNS || pattern_ids_.count(text) != 0;
}

Result<std::shared_ptr<const match::PhraseMatcher>, SetupError> CompiledPool::matcher(const TextIds& phrases,
                                                                                      const TextTable& texts) {
  if (phrases.empty()) return std::shared_ptr<const match::PhraseMatcher>();
  if (auto known = matchers_.find(phrases); known != matchers_.end()) return known->second;
  if (matcher_phrases_ + phrases.size() > MAX_DISTINCT_LIST_ENTRIES) {
    return make_error(too_many_distinct_list_entries("phrase lists"));
  }
  StringList written;
  written.reserve(phrases.size());
  for (const TextId id : phrases) written.emplace_back(texts[id]);
  if (!take_automaton_bytes(match::PhraseMatcher::planned_bytes(written))) return make_error(list_automata_too_large());
  auto built = std::make_shared<const match::PhraseMatcher>(written);
  matcher_phrases_ += phrases.size();
  matchers_.emplace(phrases, built);
  return built;
}

bool CompiledPool::take_automaton_bytes(std::uint64_t bytes) {
  if (bytes > MAX_LIST_AUTOMATON_BYTES - automaton_bytes_) return false;
  automaton_bytes_ += bytes;
  return true;
}

}  // namespace quillmark
