/*
 * Tests the category filter's decision rule and apply_client_settings, which reads one settings
 * object into ServerState's config_path, forced_profile and category_filter. Relative paths
 * resolve against workspace_root, and blank strings, values of the wrong type and unknown keys
 * each have their own outcome, which the cases pin down, including the difference between the
 * Initialize and Change variants.
 */
#include <gtest/gtest.h>

#include "fake_client.hpp"
#include "server.hpp"

namespace quillmark::lsp {
namespace {

using testing::FakeClient;
using testing::file_uri_of;
using testing::native_path;
using testing::native_uri;

// Bits are indexed by the enum's underlying value, so each category must be below CATEGORY_COUNT.
std::bitset<CATEGORY_COUNT> set_of(std::initializer_list<Category> categories) {
  std::bitset<CATEGORY_COUNT> bits;
  for (Category c : categories) bits.set(static_cast<std::size_t>(c));
  return bits;
}

// An empty filter allows everything; a non-empty first set decides alone, so Tone passes even when
// the third set names it and EmDash fails. Otherwise the third set blocks a category unless the
// second also names it, and the second set alone blocks nothing.
TEST(CategoryFilter, DecidesByOnlyThenDisableAndEnable) {
  struct Case {
    CategoryFilter filter;
    Category category;
    bool allowed;
  };
  const Case cases[] = {
      {{}, Category::Tone, true},
      {{set_of({Category::Tone}), {}, set_of({Category::Tone})}, Category::Tone, true},
      {{set_of({Category::Tone}), {}, {}}, Category::EmDash, false},
      {{{}, {}, set_of({Category::EmDash})}, Category::EmDash, false},
      {{{}, set_of({Category::EmDash}), set_of({Category::EmDash})}, Category::EmDash, true},
      {{{}, set_of({Category::Tone}), {}}, Category::Tone, true},
      {{{}, set_of({Category::Tone}), {}}, Category::EmDash, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filter.allows(c.category), c.allowed) << category_name(c.category);
}

class ClientSettings : public ::testing::Test {
 protected:
  FakeClient client;
  ServerState state{client};
};

TEST_F(ClientSettings, ConfigPathByVariant) {
  state.workspace_root = native_path("/proj");
  struct Case {
    Json value;
    SettingsVariant variant;
    std::optional<std::filesystem::path> expected;
  };
  const std::filesystem::path before = native_path("/before.yml");
  // A blank path keeps the previous value on Initialize but clears it on Change; a relative path
  // joins the root and keeps its leading space; an absolute path stays as given; numbers,
  // booleans, null and objects keep the previous value.
  const Case cases[] = {
      {"   ", SettingsVariant::Initialize, before},
      {"   ", SettingsVariant::Change, std::nullopt},
      {"cfg/lint.yml", SettingsVariant::Change, native_path("/proj/cfg/lint.yml")},
      {" cfg.yml", SettingsVariant::Initialize, native_path("/proj/ cfg.yml")},  // the space is kept
      {path_to_utf8(native_path("/abs/x.yml")), SettingsVariant::Initialize, native_path("/abs/x.yml")},
      {7, SettingsVariant::Change, before},
      {true, SettingsVariant::Change, before},
      {nullptr, SettingsVariant::Change, before},
      {Json::object(), SettingsVariant::Change, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    state.config_path = before;
    apply_client_settings(state, {{"configPath", c.value}}, c.variant);
    EXPECT_EQ(state.config_path, c.expected);
  }
}

TEST_F(ClientSettings, RelativeConfigPathWithoutRootIsDropped) {
  // No root exists yet, so the relative path is dropped instead of being kept for later.
  apply_client_settings(state, {{"configPath", "cfg/lint.yml"}}, SettingsVariant::Initialize);
  EXPECT_EQ(state.config_path, std::nullopt);
  // A later root does not bring the path back, and an object without configPath leaves config_path
  // unset.
  state.workspace_root = native_path("/proj");  // a later root does not revive it
  apply_client_settings(state, Json::object(), SettingsVariant::Change);
  EXPECT_EQ(state.config_path, std::nullopt);
}

TEST_F(ClientSettings, ForcedProfile) {
  // The profile is stored as written, spaces included; a number is ignored, and whitespace alone,
  // tab included, clears it.
  apply_client_settings(state, {{"profile", " docs "}}, SettingsVariant::Initialize);
  EXPECT_EQ(state.forced_profile, " docs ");
  apply_client_settings(state, {{"profile", 3}}, SettingsVariant::Change);
  EXPECT_EQ(state.forced_profile, " docs ");
  apply_client_settings(state, {{"profile", " \t"}}, SettingsVariant::Change);
  EXPECT_EQ(state.forced_profile, std::nullopt);
}

TEST_F(ClientSettings, CategorySetsAreReadLeniently) {
  // Names match regardless of case and surrounding spaces, duplicates collapse, numbers and
  // unknown names are skipped, and a bare string where a list is expected is ignored entirely.
  apply_client_settings(state,
                        {{"onlyCategories", {"TONE", 7, "no-such-category", "tone"}},
                         {"enableCategories", "em-dash"},
                         {"disableCategories", {" Em-Dash ", "cta"}}},
                        SettingsVariant::Change);
  EXPECT_EQ(state.category_filter.only_categories, set_of({Category::Tone}));
  EXPECT_TRUE(state.category_filter.enable_categories.none());
  EXPECT_EQ(state.category_filter.disable_categories, set_of({Category::EmDash, Category::CallToAction}));
}

TEST_F(ClientSettings, EveryObjectReplacesTheWholeFilterAndNothingElse) {
  state.config_path = "/c.yml";
  state.forced_profile = "p";
  // Each call rebuilds the filter from scratch, so an object without category keys clears the
  // earlier disable, while config_path and forced_profile stay because their keys are absent.
  apply_client_settings(state, {{"disableCategories", {"tone"}}}, SettingsVariant::Change);
  apply_client_settings(state, {{"unrelated", 1}}, SettingsVariant::Change);
  EXPECT_TRUE(state.category_filter.disable_categories.none());
  EXPECT_EQ(state.config_path, "/c.yml");
  EXPECT_EQ(state.forced_profile, "p");
}

}  // namespace
}  // namespace quillmark::lsp
