/*
 * Turns a client settings object into server state: configPath becomes an absolute configuration
 * path, profile a forced profile or none, and the three category arrays a fresh CategoryFilter
 * whose allows() then decides, category by category, which findings are published.
 */
#include "settings.hpp"

#include <filesystem>

#include "server.hpp"
#include "text/utf8.hpp"

namespace quillmark::lsp {

namespace {

// Points into `settings` itself, so the result is valid only while that object lives; null for a
// missing key or a non-string value, which the callers treat as absent.
const std::string* string_member(const Json& settings, std::string_view key) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// A missing key or a non-array value gives the empty set; non-string elements and names
// category_from_name does not know are skipped, and a repeated name just sets the same bit again.
std::bitset<CATEGORY_COUNT> category_set(const Json& settings, std::string_view key) {
  std::bitset<CATEGORY_COUNT> set;
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_array()) return set;
  for (const Json& element : *it) {
    if (!element.is_string()) continue;
    if (auto category = category_from_name(element.get_ref<const std::string&>())) {
      set.set(static_cast<std::size_t>(*category));
    }
  }
  return set;
}

void apply_config_path(ServerState& state, const std::string& value, SettingsVariant variant) {
  if (text::is_blank(value)) {
    if (variant == SettingsVariant::Change) state.config_path.reset();
    return;
  }
  // In the platform's own form, which is how messages show it.
  std::filesystem::path path = path_from_utf8(value).make_preferred();
  if (path.is_absolute()) {
    state.config_path = std::move(path);
  } else if (state.workspace_root) {
    // Joined without normalising: "cfg/style.yml" under root /ws becomes /ws/cfg/style.yml, and
    // ".." segments are kept as written.
    state.config_path = *state.workspace_root / path;
  }
  // A relative path without a workspace root is dropped, not kept for a later root.
}

}  // namespace

bool CategoryFilter::allows(Category category) const {
  const auto bit = static_cast<std::size_t>(category);
  // Example: only empty, disable {X}, enable {X}: X passes; disable {X} alone: X is held back;
  // only {Y}: X is held back whatever the other two sets say.
  if (only_categories.any()) return only_categories.test(bit);
  return !disable_categories.test(bit) || enable_categories.test(bit);
}

void apply_client_settings(ServerState& state, const Json& settings, SettingsVariant variant) {
  if (const std::string* config_path = string_member(settings, "configPath")) {
    apply_config_path(state, *config_path, variant);
  }
  if (const std::string* profile = string_member(settings, "profile")) {
    // Unlike configPath, a blank profile clears the forced profile under both variants.
    if (text::is_blank(*profile)) {
      state.forced_profile.reset();
    } else {
      state.forced_profile = *profile;
    }
  }
  state.category_filter = CategoryFilter{category_set(settings, "onlyCategories"),
                                         category_set(settings, "enableCategories"),
                                         category_set(settings, "disableCategories")};
}

}  // namespace quillmark::lsp
