#include "analyzer/compiled_pool.hpp"

#include <utility>

namespace quillmark {

Result<PatternId, std::string> CompiledPool::pattern(const std::string& text) {
  if (auto found = pattern_ids_.find(text); found != pattern_ids_.end()) return found->second;
  auto compiled = regex::Regex::compile(text);
  if (!compiled) return make_error(std::move(compiled.error()));
  const auto id = static_cast<PatternId>(patterns_->size());
  patterns_->push_back(std::move(compiled.value()));
  pattern_ids_.emplace(text, id);
  return id;
}

std::shared_ptr<const match::PhraseMatcher> CompiledPool::matcher(const StringList& phrases) {
  if (phrases.empty()) return nullptr;
  auto& slot = matchers_[phrases];
  if (!slot) slot = std::make_shared<const match::PhraseMatcher>(phrases);
  return slot;
}

}  // namespace quillmark
