// Client settings: the five keys the client steers the server with (configuration path, forced
// profile and the three category sets), read from the initialization options and from every
// configuration change, and the category filter that decides which findings are published.
// Thread safety: CategoryFilter is a value; apply_client_settings writes the server state and
// runs on the dispatcher's thread.
#pragma once

#include <bitset>

#include "analyzer/category.hpp"
#include "analyzer/finding.hpp"
#include "protocol.hpp"

namespace quillmark::lsp {

struct ServerState;

struct CategoryFilter {
  std::bitset<CATEGORY_COUNT> only_categories;
  std::bitset<CATEGORY_COUNT> enable_categories;
  std::bitset<CATEGORY_COUNT> disable_categories;

  // A non-empty only set decides alone; otherwise a disabled category passes only when it is
  // also enabled.
  bool allows(Category category) const;
  bool allows(const Finding& finding) const { return allows(finding.category); }
};

// The two callers differ in one point: a blank configPath is ignored at initialize and clears
// the configuration path on a change.
enum class SettingsVariant { Initialize, Change };

// Reads a settings object (callers pass only JSON objects). Every key is handled by itself;
// missing or mistyped values are passed over silently. The category filter is always replaced
// whole.
void apply_client_settings(ServerState& state, const Json& settings, SettingsVariant variant);

}  // namespace quillmark::lsp
