/*
 * Checks that remembering profile choices per path never changes the answer. The first test fills
 * a ProfileChoiceCache past its count bound and then past its byte bound. The second test calls
 * profile_for_path twice per path from four threads and compares each answer with a direct walk
 * over the profile glob sets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "analyzer/profile_choice_cache.hpp"
#include "config/config.hpp"

namespace quillmark {
namespace {

// find answers by address: the cache gives back the very string object that was inserted. So each
// name must outlive the cache, and a miss is nullptr.
TEST(ProfileChoiceCache, RemembersNamesWithinItsBounds) {
  const std::string docs = "docs";
  const std::string api = "api";
  ProfileChoiceCache cache;
  EXPECT_EQ(cache.find("a.md"), nullptr);
  cache.insert("a.md", docs);
  cache.insert("b.md", api);
  ASSERT_NE(cache.find("a.md"), nullptr);
  EXPECT_EQ(cache.find("a.md"), &docs);
  EXPECT_EQ(cache.find("b.md"), &api);

  // Past the count of paths it starts again, and keeps the newest.
  for (std::size_t i = 0; i <= ProfileChoiceCache::MAX_PATHS; ++i) cache.insert("p" + std::to_string(i), docs);
  EXPECT_LE(cache.size(), ProfileChoiceCache::MAX_PATHS);
  EXPECT_EQ(cache.find("p" + std::to_string(ProfileChoiceCache::MAX_PATHS)), &docs);

  // And past the bytes of paths; a path longer than all of them is not kept.
  const std::string long_path(ProfileChoiceCache::MAX_PATH_BYTES / 2, 'x');
  cache.insert(long_path + "1", api);
  cache.insert(long_path + "2", api);
  EXPECT_EQ(cache.find(long_path + "2"), &api);
  EXPECT_LE(cache.size(), 2u);
  cache.insert(std::string(ProfileChoiceCache::MAX_PATH_BYTES + 1, 'y'), api);
  EXPECT_EQ(cache.find(std::string(ProfileChoiceCache::MAX_PATH_BYTES + 1, 'y')), nullptr);
}

ProfileConfig profile(std::string name, StringList globs) {
  ProfileConfig p;
  p.name = std::move(name);
  p.globs = std::move(globs);
  return p;
}

// The profile as the glob sets choose it, without the analyzer's memory of earlier answers.
std::string chosen_by_globs(const Analyzer& analyzer, const std::string& path) {
  // Profiles are tried in profile_globs order. The first whose glob set matches, and that also
  // exists among the compiled profiles, wins; if none qualifies the answer is "default".
  for (const auto& [name, globs] : analyzer.profile_globs()) {
    if (globs.is_match(path) && analyzer.compiled_profiles().count(name) != 0) return name;
  }
  return "default";
}

TEST(Profiles, RememberedChoicesAreTheGlobsChoices) {
  Config config = Config::default_value();
  config.profiles.push_back(profile("docs", {"docs/*.md"}));
  config.profiles.push_back(profile("api", {"docs/api/**", "*.txt"}));
  config.profiles.push_back(profile("guide", {"**/guide/*"}));
  auto created = Analyzer::create(config);
  ASSERT_TRUE(created.ok());
  const std::shared_ptr<const Analyzer> analyzer = created.value();

  // More distinct paths than the memory holds, each asked for twice, from several threads.
  const std::vector<std::string> stems = {"docs/a", "docs/api/b", "x/guide/c", "other/d", "Docs/e"};
  const std::vector<std::string> endings = {".md", ".txt", ""};
  std::vector<std::string> paths;
  // Path i is stem i % 5, then i / 5, then ending i % 3. So i = 0 gives "docs/a0.md", i = 4 gives
  // "Docs/e0.txt" and i = 5 gives "docs/a1". The pair (i % 5, i / 5) fixes i, so no two paths are
  // equal.
  for (std::size_t i = 0; paths.size() < ProfileChoiceCache::MAX_PATHS + 500; ++i) {
    paths.push_back(stems[i % stems.size()] + std::to_string(i / stems.size()) + endings[i % endings.size()]);
  }
  std::vector<std::string> expected;
  for (const std::string& path : paths) expected.push_back(chosen_by_globs(*analyzer, path));

  // Each thread has its own counter, so no slot is written by two threads. Thread t takes indices
  // t, t + 2, t + 4 and so on, so each index is asked by two threads, twice each, and remembered
  // answers are read while others are being stored.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        for (std::size_t i = t; i < paths.size(); i += 2) wrong[t] += analyzer->profile_for_path(paths[i]) != expected[i];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int w : wrong) EXPECT_EQ(w, 0);
  // The repeated calls read the remembered answer. Where several glob sets match, the expected
  // names show the profile that comes earlier in the configuration winning.
  EXPECT_EQ(analyzer->profile_for_path("docs/api/x.md"), "docs");
  EXPECT_EQ(analyzer->profile_for_path("docs/api/x.md"), "docs");
  EXPECT_EQ(analyzer->profile_for_path("docs/guide/x.md"), "docs");
  EXPECT_EQ(analyzer->profile_for_path("a/guide/x.md"), "guide");
  EXPECT_EQ(analyzer->profile_for_path("a/guide/x.md"), "guide");
}

}  // namespace
}  // namespace quillmark
