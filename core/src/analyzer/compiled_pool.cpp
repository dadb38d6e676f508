#include "analyzer/compiled_pool.hpp"

#include <utility>

#include "analyzer/build_limits.hpp"

namespace quillmark {

Result<PatternId, std::string> CompiledPool::pattern(const std::string& text) {
  if (auto found = pattern_ids_.find(text); found != pattern_ids_.end()) return found->second;
  auto compiled = regex::Regex::compile_configured(text, MAX_PATTERN_STATES);
  if (!compiled) return make_error(std::move(compiled.error()));
  states_ += compiled.value().linear_states();
  compiled_bytes_ += compiled.value().compiled_size();
  const auto id = static_cast<PatternId>(patterns_->size());
  patterns_->push_back(std::move(compiled.value()));
  pattern_ids_.emplace(text, id);
  return id;
}

bool CompiledPool::within_size() const {
  return states_ <= MAX_CONFIGURED_STATES && compiled_bytes_ <= MAX_COMPILED_PATTERN_BYTES;
}

bool CompiledPool::admits(const std::string& text) const {
  return patterns_->size() < MAX_CONFIGURED_PATTERNS || pattern_ids_.count(text) != 0;
}

std::shared_ptr<const match::PhraseMatcher> CompiledPool::matcher(const StringList& phrases) {
  if (phrases.empty()) return nullptr;
  auto& slot = matchers_[phrases];
  if (!slot) {
    slot = std::make_shared<const match::PhraseMatcher>(phrases);
    matcher_phrases_ += phrases.size();
  }
  return slot;
}

bool CompiledPool::admits_matcher(const StringList& phrases) const {
  return matcher_phrases_ + phrases.size() <= MAX_DISTINCT_LIST_ENTRIES || matchers_.count(phrases) != 0;
}

}  // namespace quillmark
