/*
 * Tests ServerState::load_config against a fresh temporary workspace folder. Each test points the
 * state at a root or an explicit config path, writes a file there, calls load_config through
 * load(), and checks the error text, the analyzer pointer, the stored config path and the client's
 * log lines. A successful load logs one line of type 3 naming the file. A failure logs nothing and
 * leaves the analyzer and the path as they were. Its message is a prefix, the path, ": " and a
 * detail, except analyzer build errors, which carry no path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "fake_client.hpp"
#include "server.hpp"

namespace quillmark::lsp {
namespace {

using testing::FakeClient;
using testing::TempDir;

class ConfigLoading : public ::testing::Test {
 protected:
  // With no explicit config_path, the loader looks for vorne-style.yml in this root, as
  // MissingFileMeansDefaultsAndSetsThePath shows.
  void SetUp() override { state.workspace_root = dir.path(); }
  std::string default_path() const { return dir.shown("vorne-style.yml"); }

  // Loads and returns the one-line error, or "" on success.
  std::string load() {
    auto status = state.load_config();
    return status.ok() ? "" : status.error().to_string();
  }

  TempDir dir;
  // Members are destroyed in reverse order, so declaring client before state keeps the client
  // alive for as long as the state that holds it.
  FakeClient client;
  ServerState state{client};
};

TEST_F(ConfigLoading, NoRootLoadsNothing) {
  // Without a root, even an explicit path to broken YAML is not read: the analyzer pointer stays
  // the same and nothing is logged.
  state.workspace_root.reset();
  state.config_path = dir.write("custom.yml", "limits: [");
  const auto before = state.analyzer;
  EXPECT_EQ(load(), "");
  EXPECT_EQ(state.analyzer, before);
  EXPECT_TRUE(client.logs.empty());
}

// The analyzer of the defaults is built once for the process and shared.
TEST_F(ConfigLoading, MissingFileMeansDefaultsAndSetsThePath) {
  // Nulled first, so the equality with default_analyzer() below proves the load assigned it.
  state.analyzer = nullptr;
  EXPECT_EQ(load(), "");
  EXPECT_EQ(state.analyzer, default_analyzer());
  EXPECT_EQ(state.config_path, dir.path() / "vorne-style.yml");
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0], (std::pair<int, std::string>{3, "Quillmark config loaded: " + default_path()}));
}

TEST_F(ConfigLoading, FailuresKeepTheAnalyzerAndThePath) {
  struct Case {
    const char* name;
    std::string content;
    std::string message_prefix;
  };
  std::string many_globs = "profiles:\n  - name: docs\n    globs:\n";
  // The loop runs for i = 0 to 50000 inclusive, giving 50001 globs, one more than the bound named
  // in the expected message.
  for (int i = 0; i <= 50'000; ++i) many_globs += "      - d" + std::to_string(i) + "/**\n";
  const Case cases[] = {
      {"syntax error", "limits: [1, 2\n", "Failed to parse YAML "},
      {"empty file", "", "Failed to parse YAML "},
      {"only comments", "# nothing\n", "Failed to parse YAML "},
      {"duplicate key", "limits: {}\nlimits: {}\n", "Failed to parse YAML "},
      {"wrong type", "limits: 5\n", "Invalid config structure in "},
      {"not UTF-8", "puffery:\n  ban: [\"\xFF\"]\n", "Failed to read "},
      {"bad glob", "profiles:\n  - name: docs\n    globs: [\"a[\"]\n", "failed to create analyzer: "},
      {"beyond a build bound", many_globs, "failed to create analyzer: too many globs: more than 50000 globs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client.clear();
    dir.write("vorne-style.yml", c.content);
    // Reset on each case so the check below shows that a failure does not set the default path the
    // way a success does.
    state.config_path.reset();
    const auto before = state.analyzer;
    const std::string error = load();
    ASSERT_TRUE(error.starts_with(c.message_prefix)) << error;
    // Only analyzer build errors lack the path; every other message is prefix, path, ": " and a
    // detail that must not be empty.
    if (!c.message_prefix.starts_with("failed to create analyzer: ")) {
      EXPECT_TRUE(error.starts_with(c.message_prefix + default_path() + ": ")) << error;
      EXPECT_GT(error.size(), (c.message_prefix + default_path() + ": ").size());
    }
    EXPECT_EQ(state.analyzer, before);
    EXPECT_EQ(state.config_path, std::nullopt);
    EXPECT_TRUE(client.logs.empty());
  }
}

TEST_F(ConfigLoading, InvalidUtf8SaysSo) {
  // A two-byte lead byte followed by a byte that cannot continue it.
  dir.write("vorne-style.yml", "a: \"\xC3\x28\"\n");
  EXPECT_EQ(load(), "Failed to read " + default_path() + ": stream did not contain valid UTF-8");
}

TEST_F(ConfigLoading, DirectoryFailsToRead) {
  std::filesystem::create_directory(dir.path() / "cfg.yml");
  state.config_path = dir.path() / "cfg.yml";
  const std::string error = load();
  EXPECT_TRUE(error.starts_with("Failed to read " + dir.shown("cfg.yml") + ": ")) << error;
}

#ifdef _WIN32
// A failed read says why in words, not with a C-runtime error number.
TEST_F(ConfigLoading, ReadFailuresGiveTheirCauseInWords) {
  std::filesystem::create_directory(dir.at("cfg.yml"));
  state.config_path = dir.at("cfg.yml");
  EXPECT_EQ(load(), "Failed to read " + dir.shown("cfg.yml") + ": not a regular file");

  // Another program holds the file open without sharing it.
  const auto locked = dir.write("locked.yml", "limits: {}\n");
  // Share mode 0 refuses every other open while the handle is held, so the load fails until
  // CloseHandle and then succeeds.
  const HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  state.config_path = locked;
  EXPECT_EQ(load(), "Failed to read " + dir.shown("locked.yml") + ": File is in use by another process");
  CloseHandle(holder);
  EXPECT_EQ(load(), "");
}
#endif

// Folder and file names outside ASCII (and outside the ANSI code page on Windows) are read and
// shown as they are.
TEST_F(ConfigLoading, NonAsciiNamesAreReadAndShown) {
  const std::string folder = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
  // "limits: 5" is used only to get an error whose message shows the non-ASCII path.
  dir.write(folder + "/vorne-style.yml", "limits: 5\n");
  state.workspace_root = dir.at(folder);
  EXPECT_EQ(load(), "Invalid config structure in " + dir.shown(folder + "/vorne-style.yml") +
                        ": invalid type: integer `5`, expected struct Limits");
}

// Editors on Windows often begin a file with a UTF-8 byte order mark; the file loads as it
// would without it.
TEST_F(ConfigLoading, ByteOrderMarkIsAccepted) {
  // The same BOM-prefixed file is tried with both line endings; the parsed limit and whitelist
  // show the content past the mark was read.
  for (const std::string newline : {"\n", "\r\n"}) {
    SCOPED_TRACE(newline == "\n" ? "LF" : "CR LF");
    client.clear();
    dir.write("vorne-style.yml", "\xEF\xBB\xBFlimits:" + newline + "  em_dashes_per_paragraph: 4" + newline +
                                     "whitelist:" + newline + "  allowed_phrases: [a b]" + newline);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(state.analyzer->config().limits.em_dashes_per_paragraph, 4u);
    EXPECT_EQ(state.analyzer->whitelist(), (std::vector<std::string>{"a b"}));
    ASSERT_EQ(client.logs.size(), 1u);
    EXPECT_EQ(client.logs[0].second, "Quillmark config loaded: " + default_path());
  }
}

TEST_F(ConfigLoading, DocumentStartMarkerAloneLoadsDefaults) {
  // Unlike an empty or comment-only file, which fails to parse, a lone start marker loads
  // defaults.
  dir.write("vorne-style.yml", "---\n");
  EXPECT_EQ(load(), "");
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0].second, "Quillmark config loaded: " + default_path());
}

}  // namespace
}  // namespace quillmark::lsp
