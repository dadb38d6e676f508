// Fuzz target: configuration text -> YAML value tree -> Config -> Analyzer, the road of a
// configuration file at load. A configuration that loads must give an analyzer that analyses a
// sample under each of its profiles and chooses only its own profiles for paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/reader.hpp"
#include "fuzz_support.hpp"
#include "yaml/reader.hpp"

namespace {

constexpr std::string_view SAMPLE =
    "---\ntitle: Sample\n---\n"
    "# Getting Started With Our Platform\n\n"
    "We leverage synergy to unlock the power of robust tools. It's not just fast, it's blazing!\n"
    "Studies show that experts agree. In conclusion, this is a game-changer \xE2\x80\x94 truly.\n\n"
    "## Features\n\n"
    "- **Fast**: speed, scale and simplicity.\n"
    "- **Safe**: \xF0\x9F\x9A\x80 caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D text.\n"
    "1. Sign up today\n\n"
    "<!-- qzr:ignore buzzword -->\nLeverage it.\n<!-- qzr:end-ignore -->\n"
    "```\ncode leverage\n```\n";

constexpr std::string_view PATHS[] = {"README.md", "docs/guide.md", "blog/2024/post.md", ".claude/x.md", "a/b/c/d.markdown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const std::string text = fuzz::valid_utf8({reinterpret_cast<const char*>(data), size});
  auto tree = yaml::parse(text);
  if (!tree.ok()) return 0;
  auto config = read_config_from_value(std::move(tree.value()));
  if (!config.ok()) return 0;
  auto created = Analyzer::create(std::move(config.value()));
  if (!created.ok()) return 0;
  const Analyzer& analyzer = *created.value();

  // The default profile and the first few configured ones (each analysis costs time).
  std::vector<std::string> profiles = {analyzer.default_profile()};
  for (const auto& profile : analyzer.config().profiles) {
    if (profiles.size() == 8) break;
    if (!text::is_blank(profile.name)) profiles.push_back(profile.name);  // blank names are left out
  }
  for (const auto& name : profiles) {
    auto report = analyzer.analyze_with_profile(SAMPLE, name);
    fuzz::check(report.ok(), "a configured profile analyses", name);
    for (const Finding& f : report.value().findings) fuzz::check(f.start <= f.end && f.end <= SAMPLE.size(), "finding within the sample");
  }
  for (std::string_view path : PATHS) {
    const std::string& chosen = analyzer.profile_for_path(path);
    bool known = chosen == analyzer.default_profile();
    for (const auto& profile : analyzer.config().profiles) known = known || profile.name == chosen;
    fuzz::check(known, "a path selects a configured profile", chosen);
  }
  return 0;
}
