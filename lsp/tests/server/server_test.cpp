/*
 * Tests the language server's state object, ServerState, by driving its handlers through a
 * FakeClient that records every publication, log line and shown message. Each test calls the
 * handlers in the order a client would (initialize, open, change, save, close) and then reads
 * client.published, client.logs or client.shown. The Profiles and Reload fixtures first write a
 * configuration file into a temporary folder, make that folder the workspace root and call
 * load_config, so later calls see that analyzer. Table-driven initialize tests build a fresh
 * client and state for each case so roots and logs from one case cannot reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_client.hpp"
#include "server.hpp"

namespace quillmark::lsp {
namespace {

using testing::FakeClient;
using testing::file_uri_of;
using testing::native_path;
using testing::native_uri;
using testing::TempDir;

// Under the configuration the plain tests run with, this text yields at least one diagnostic, and
// several tests assert that before relying on it.
const char* BUZZ = "We leverage synergy.\n";

class Server : public ::testing::Test {
 protected:
  // The parse result is dereferenced unchecked, so only text that parses as a URI may be passed.
  Uri uri(const std::string& text) { return *Uri::parse(text); }
  void open(const std::string& u, std::string text, std::int32_t version = 1) {
    state.on_did_open({uri(u), version, std::move(text)});
  }
  // back() on an empty vector is undefined, so call this only after a handler has published.
  const testing::Published& last() { return client.published.back(); }

  // Declared before state on purpose: members initialise in declaration order, and state is
  // constructed from the client.
  FakeClient client;
  ServerState state{client};
};

TEST_F(Server, InitializeAnswerIsFixed) {
  // A textDocumentSync of 1 asks the client for the full text on every change, which the change
  // tests below depend on.
  const Json expected = Json::parse(R"({
    "capabilities": {"textDocumentSync": 1,
                     "codeActionProvider": {"codeActionKinds": ["quickfix", "refactor"], "resolveProvider": false}},
    "serverInfo": {"name": "Quillmark Language Server", "version": "0.1.74"}})");
  EXPECT_EQ(initialize_result(), expected);
}

// rootUri wins over workspaceFolders; a null or absent rootUri falls back to the first folder; a
// rootUri that is not a file URI gives no root and does not fall back to the folders; no folders
// and no rootUri give no root.
TEST_F(Server, WorkspaceRootChoice) {
  struct Case {
    Json params;
    std::optional<std::filesystem::path> root;
  };
  const Json folders = {{{"uri", native_uri("/first")}, {"name", "a"}}, {{"uri", native_uri("/second")}, {"name", "b"}}};
  const Case cases[] = {
      {{{"rootUri", native_uri("/w/site")}, {"workspaceFolders", folders}}, native_path("/w/site")},
      {{{"workspaceFolders", folders}}, native_path("/first")},
      {{{"rootUri", nullptr}, {"workspaceFolders", folders}}, native_path("/first")},
      {{{"rootUri", "untitled:x"}, {"workspaceFolders", folders}}, std::nullopt},
      {{{"workspaceFolders", Json::array()}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    FakeClient fresh_client;
    ServerState fresh{fresh_client};
    Json params = c.params;
    // Every case gets the same capabilities and a rootPath that no expected root matches, which
    // shows rootPath is never used.
    params["capabilities"] = Json::object();
    params["rootPath"] = "/ignored";
    auto decoded = decode_initialize(params);
    ASSERT_TRUE(decoded.ok());
    // The answer stays the same fixed object whichever root is chosen.
    EXPECT_EQ(fresh.on_initialize(decoded.value()), initialize_result());
    EXPECT_EQ(fresh.workspace_root, c.root);
  }
}

// The configuration holds YAML that cannot parse, yet the forced profile is still set and the
// relative configPath is resolved against the root, which shows the options are read after the
// root is chosen.
TEST_F(Server, InitializeAppliesOptionsAfterTheRootAndLogsLoadFailures) {
  TempDir dir;
  dir.write("cfg/lint.yml", "limits: [\n");
  Json params = {{"capabilities", Json::object()},
                 {"rootUri", file_uri_of(dir.path())},
                 {"initializationOptions", {{"configPath", "cfg/lint.yml"}, {"profile", "docs"}}}};
  auto decoded = decode_initialize(params);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(state.on_initialize(decoded.value()), initialize_result());
  EXPECT_EQ(state.forced_profile, "docs");
  EXPECT_EQ(state.config_path, dir.path() / "cfg/lint.yml");
  ASSERT_EQ(client.logs.size(), 1u);
  // Level 1, the level the failed reload below also logs at, against 3 for a successful load.
  EXPECT_EQ(client.logs[0].first, 1);
  EXPECT_TRUE(client.logs[0].second.starts_with("Failed to load config: Failed to parse YAML " +
                                                dir.shown("cfg/lint.yml") + ": "))
      << client.logs[0].second;
}

// Null, a string or an array are all ignored, even an array holding an object with a profile; the
// load then uses vorne-style.yml in the root and logs it as loaded at level 3, although the test
// writes no such file.
TEST_F(Server, InitializationOptionsThatAreNotObjectsChangeNothing) {
  TempDir dir;
  for (const Json& options : {Json(nullptr), Json("profile"), Json::array({{{"profile", "docs"}}})}) {
    SCOPED_TRACE(options.dump());
    FakeClient fresh_client;
    ServerState fresh{fresh_client};
    Json params = {{"capabilities", Json::object()}, {"rootUri", dir.uri("")}, {"initializationOptions", options}};
    auto decoded = decode_initialize(params);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(fresh.on_initialize(decoded.value()), initialize_result());
    EXPECT_EQ(fresh.forced_profile, std::nullopt);
    EXPECT_EQ(fresh_client.logs, (std::vector<std::pair<int, std::string>>{
                                     {3, "Quillmark config loaded: " + dir.shown("vorne-style.yml")}}));
  }
}

// Traces one document through open, change and close, checking the text and version each
// publication carries.
TEST_F(Server, PublishesOnOpenChangeAndClose) {
  open("file:///w/a.md", BUZZ, 4);
  ASSERT_FALSE(last().diagnostics.empty());
  EXPECT_EQ(last().version, 4);
  EXPECT_EQ(last().diagnostics[0].source, "quillmark");

  // Plain text clears the list, and the published version follows the change.
  state.on_did_change({uri("file:///w/a.md"), 5, std::string("Plain words here.\n")});
  EXPECT_TRUE(last().diagnostics.empty());
  EXPECT_EQ(last().version, 5);

  // An older version is stored all the same; no content changes re-publish the stored text.
  state.on_did_change({uri("file:///w/a.md"), 2, std::string(BUZZ)});
  EXPECT_EQ(last().version, 2);
  const auto count = last().diagnostics.size();
  // A change without text re-analyses the stored text under the stored version 2, not the
  // message's 9.
  state.on_did_change({uri("file:///w/a.md"), 9, std::nullopt});
  EXPECT_EQ(last().version, 2);
  EXPECT_EQ(last().diagnostics.size(), count);

  // Closing publishes an empty list with no version so the client clears what it shows, and
  // removes the stored document.
  state.on_did_close({uri("file:///w/a.md")});
  EXPECT_TRUE(last().diagnostics.empty());
  EXPECT_EQ(last().version, std::nullopt);
  EXPECT_TRUE(state.documents.empty());

  // Nothing is stored for a URI that was never opened, yet a publication still goes out under that
  // URI with no version.
  state.on_did_change({uri("file:///w/b.md"), 1, std::nullopt});  // unknown and no text
  EXPECT_EQ(last().uri, "file:///w/b.md");
  EXPECT_EQ(last().version, std::nullopt);
  EXPECT_TRUE(state.documents.empty());
}

// The first name gets an empty list with the open's version even inside a subfolder, while the
// second is analysed as usual.
TEST_F(Server, AgentInstructionFilesGetAnEmptyListWithTheirVersion) {
  open("file:///w/docs/CLAUDE.md", BUZZ, 7);
  EXPECT_TRUE(last().diagnostics.empty());
  EXPECT_EQ(last().version, 7);
  open("file:///w/AGENTS.md", BUZZ, 1);
  EXPECT_FALSE(last().diagnostics.empty());
}

// A document that begins with a byte order mark: its front matter is still front matter, and
// positions count the mark as the one UTF-16 unit it is in the text the client sent.
TEST_F(Server, DocumentWithByteOrderMark) {
  // A byte order mark, which the server must not treat as part of the first word.
  const std::string bom = "\xEF\xBB\xBF";
  open("file:///w/plain.md", BUZZ);
  const std::vector<Diagnostic> plain = last().diagnostics;
  ASSERT_FALSE(plain.empty());
  open("file:///w/marked.md", bom + BUZZ);
  ASSERT_EQ(last().diagnostics.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(last().diagnostics[i].message, plain[i].message);
    // BUZZ is a single line, so every diagnostic sits on the line with the mark and each column
    // moves right by exactly one.
    EXPECT_EQ(last().diagnostics[i].range.start.character, plain[i].range.start.character + 1);
    EXPECT_EQ(last().diagnostics[i].range.end.character, plain[i].range.end.character + 1);
  }
  open("file:///w/front.md", bom + "---\ntitle: We leverage synergy\n---\n" + BUZZ);
  ASSERT_EQ(last().diagnostics.size(), plain.size());
  for (const Diagnostic& d : last().diagnostics) EXPECT_EQ(d.range.start.line, 3u) << d.message;
}

TEST_F(Server, UrisAreStoreKeysAfterNormalisation) {
  // The scheme in capitals is stored under its lower-case form, so a close spelt in lower case
  // finds and removes it.
  open("FILE:///w/a.md", BUZZ, 3);
  EXPECT_TRUE(state.documents.contains("file:///w/a.md"));
  state.on_did_close({uri("file:///w/a.md")});
  EXPECT_TRUE(state.documents.empty());
}

// A client matches diagnostics and edits to its documents by the exact URI text, so each goes
// out under the URI as the client sent it: in the message that caused it, or for a reload in
// the document's last open or change.
TEST_F(Server, UrisGoBackAsTheClientSentThem) {
  // Spellings that normalise differently: non-ASCII bytes, an upper-case scheme, a localhost
  // authority with braces, an escaped space and an escaped drive colon.
  for (const std::string sent : {"file:///w/my notes/caf\xC3\xA9.md", "FILE:///w/a.md", "file://localhost/w/{b}.md",
                                 "file:///w/c%20d.md", "file:///c%3A/w/e.md"}) {
    SCOPED_TRACE(sent);
    // Clears the previous spelling's records so last() reflects only this pass.
    client.clear();
    open(sent, BUZZ, 1);
    ASSERT_FALSE(last().diagnostics.empty());
    EXPECT_EQ(last().uri, sent);
    state.on_did_change({uri(sent), 2, std::nullopt});
    EXPECT_EQ(last().uri, sent);
    state.on_did_save({uri(sent)});
    EXPECT_EQ(last().uri, sent);
    // A configuration change re-analyses every open document; only this one is open because each
    // pass closes its document.
    state.on_did_change_configuration({Json::object()});
    EXPECT_EQ(last().uri, sent);
    EXPECT_EQ(last().version, 1);  // a change without text keeps the version

    // The range of a real diagnostic, so the code action request points at text the server
    // reported; the message text itself is arbitrary.
    const Json range = to_json(last().diagnostics[0].range);
    Json request = {{"textDocument", {{"uri", sent}}},
                    {"range", range},
                    {"context", {{"diagnostics", {{{"range", range}, {"source", "quillmark"}, {"message", "m"}}}}}}};
    auto params = decode_code_action(request);
    ASSERT_TRUE(params.ok());
    const Json actions = state.on_code_action(params.value());
    ASSERT_EQ(actions.size(), 2u);
    for (const Json& action : actions) EXPECT_TRUE(action["edit"]["changes"].contains(sent));

    // Closing leaves the store empty for the next spelling.
    state.on_did_close({uri(sent)});
    EXPECT_EQ(last().uri, sent);
    EXPECT_TRUE(state.documents.empty());
  }
}

TEST_F(Server, CategoryFilterAppliesToPublishedDiagnostics) {
  // Settings name the category in lower case while diagnostics carry the code with a capital.
  apply_client_settings(state, {{"disableCategories", {"buzzword"}}}, SettingsVariant::Change);
  open("file:///w/a.md", BUZZ);
  for (const auto& d : last().diagnostics) EXPECT_NE(d.code, "Buzzword");
  // The second settings object replaces the whole filter, so the earlier disable no longer applies
  // and only buzzwords remain.
  apply_client_settings(state, {{"onlyCategories", {"buzzword"}}}, SettingsVariant::Change);
  // A change without text re-analyses the stored text, now under the new filter.
  state.on_did_change({uri("file:///w/a.md"), 2, std::nullopt});
  ASSERT_FALSE(last().diagnostics.empty());
  for (const auto& d : last().diagnostics) EXPECT_EQ(d.code, "Buzzword");
}

class Profiles : public Server {
 protected:
  void SetUp() override {
    dir.write("vorne-style.yml",
              "profiles:\n"
              "  - name: docs\n"
              "    globs: [\"docs/*\"]\n"
              "    rules:\n"
              "      template_phrases: [\"zebra crossing\"]\n");
    // With no config_path, load_config reads vorne-style.yml from the root, so the root must be
    // set before the load.
    state.workspace_root = dir.path();
    ASSERT_TRUE(state.load_config().ok());
  }
  TempDir dir;
};

// Stopped patterns are shown to the user in one warning per configuration, with how many there
// are, the first few as written and the document: however many patterns stop (9,900 here), a
// later analysis or another document shows nothing more, a new configuration warns once again.
TEST_F(Profiles, StoppedPatternsAreShownOncePerConfiguration) {
  std::vector<std::string> report;
  // 9,900 patterns, each starting with (?i); the message shows them without that prefix, the first
  // three by name and 9900 - 3 = 9897 as a count.
  for (int i = 0; i < 9'900; ++i) report.push_back("(?i)p" + std::to_string(i));
  state.warn_stopped_patterns(state.analyzer, uri(dir.uri("docs/a.md")), report);
  ASSERT_EQ(client.shown.size(), 1u);
  EXPECT_EQ(client.shown[0].first, MESSAGE_TYPE_WARNING);
  const std::string name = state.document_name(uri(dir.uri("docs/a.md")));
  // The name is relative to the root and uses the platform's separator.
  EXPECT_TRUE(name == "docs/a.md" || name == "docs\\a.md") << name;
  EXPECT_EQ(client.shown[0].second, stopped_patterns_message(report, name));
  EXPECT_NE(client.shown[0].second.find("9900 configured patterns (`p0`, `p1`, `p2` and 9897 more) were stopped in "),
            std::string::npos)
      << client.shown[0].second;

  // Other documents and other patterns under the same configuration: nothing more.
  state.warn_stopped_patterns(state.analyzer, uri(dir.uri("b.md")), {"(?i)(a+)+$"});
  EXPECT_EQ(client.shown.size(), 1u);
  // A new configuration warns again, once.
  ASSERT_TRUE(state.load_config().ok());
  // Two calls after a fresh load add exactly one warning; a single pattern gets the singular
  // wording, and a document that is not a file is named by its URI text.
  state.warn_stopped_patterns(state.analyzer, uri("untitled:x"), {"(?i)(a+)+$"});
  state.warn_stopped_patterns(state.analyzer, uri("untitled:x"), {"(?i)(a+)+$"});
  ASSERT_EQ(client.shown.size(), 2u);
  EXPECT_NE(client.shown[1].second.find("Pattern `(a+)+$` was stopped in untitled:x: "), std::string::npos);
}

TEST_F(Profiles, ChosenByWorkspaceRelativePath) {
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("docs/a.md")), *state.analyzer), "docs");
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("a.md")), *state.analyzer), "default");
  EXPECT_EQ(state.profile_for_document(uri("file:///elsewhere/docs/a.md"), *state.analyzer), "default");
  EXPECT_EQ(state.profile_for_document(uri("untitled:docs/a.md"), *state.analyzer), "default");
  // A blank forced profile counts as unset, so the glob decides; a non-blank one is returned as
  // written, spaces kept, without checking that such a profile exists.
  state.forced_profile = " ";
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("docs/a.md")), *state.analyzer), "docs");
  state.forced_profile = " docs";
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("a.md")), *state.analyzer), " docs");
}

// The workspace root in capitals and the document as the temporary folder spells it: on Windows
// the same folder, whose names the globs see as the document spells them; elsewhere another.
TEST_F(Profiles, RootMatchedAsThePlatformMatchesNames) {
  std::string shouted = path_to_utf8(dir.path());
  // Changes ASCII letters only, which is enough to alter the temporary folder's spelling.
  std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // The path must contain lower-case letters, or the root would not differ and the test would
  // prove nothing.
  ASSERT_NE(shouted, path_to_utf8(dir.path()));
  state.workspace_root = path_from_utf8(shouted);
#ifdef _WIN32
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("docs/a.md")), *state.analyzer), "docs");
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("Docs/a.md")), *state.analyzer), "default");
#else
  EXPECT_EQ(state.profile_for_document(uri(dir.uri("docs/a.md")), *state.analyzer), "default");
#endif
}

TEST_F(Profiles, ProfileRulesApplyAndUnknownProfilesFallBackToTheDefault) {
  const std::string text = "Look at the zebra crossing.\n";
  auto has_template = [&] {
    for (const auto& d : last().diagnostics) {
      if (d.code == "Template") return true;
    }
    return false;
  };
  open(dir.uri("docs/a.md"), text);
  EXPECT_TRUE(has_template());
  open(dir.uri("a.md"), text);
  EXPECT_FALSE(has_template());
  state.forced_profile = "docs";
  open(dir.uri("a.md"), text);
  EXPECT_TRUE(has_template());
  // An unknown forced profile falls back to the default even for a docs/ document that the glob
  // would have matched.
  state.forced_profile = "no-such-profile";
  open(dir.uri("docs/a.md"), text);
  EXPECT_FALSE(has_template());
  // The single entry is the load in SetUp, so the fallback writes no log line.
  EXPECT_EQ(client.logs.size(), 1u);  // only the load's line: the fallback is silent
}

// Writes a configuration with a zebra entry, opens one document with buzzwords and one without,
// and clears the records so each test sees only its own events.
class Reload : public Server {
 protected:
  void SetUp() override {
    state.workspace_root = dir.path();
    config = dir.write("vorne-style.yml", "buzzwords:\n  throttle: [zebra]\n");
    ASSERT_TRUE(state.load_config().ok());
    open(dir.uri("a.md"), "A zebra and synergy.\n");
    open(dir.uri("b.md"), "Nothing.\n");
    client.clear();
  }
  // Counts Buzzword diagnostics in the newest publication for the URI; 99 marks a URI that was
  // never published and can never equal the counts tested.
  std::size_t buzzwords_in(const std::string& u) {
    for (auto it = client.published.rbegin(); it != client.published.rend(); ++it) {
      if (it->uri != u) continue;
      std::size_t n = 0;
      for (const auto& d : it->diagnostics) n += d.code == "Buzzword";
      return n;
    }
    return 99;
  }
  TempDir dir;
  std::filesystem::path config;
};

TEST_F(Reload, SaveOfTheConfigurationReloadsAndReanalysesEverything) {
  dir.write("vorne-style.yml", "buzzwords:\n  throttle: [synergy]\n");
  // Saving the configuration file logs one reload and re-publishes both open documents, giving two
  // publications.
  state.on_did_save({uri(dir.uri("vorne-style.yml"))});
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0].second, "Quillmark config loaded: " + config.string());
  EXPECT_EQ(client.published.size(), 2u);
  EXPECT_EQ(buzzwords_in(dir.uri("a.md")), 1u);
}

TEST_F(Reload, SaveOfAnotherFileAnalysesOnlyThatFile) {
  state.on_did_save({uri(dir.uri("b.md"))});
  ASSERT_EQ(client.published.size(), 1u);
  EXPECT_EQ(client.published[0].uri, dir.uri("b.md"));
  // A save of an unopened file still publishes, with no version, and no save of a
  // non-configuration file logs anything.
  state.on_did_save({uri(dir.uri("never-opened.md"))});
  EXPECT_EQ(client.published.back().version, std::nullopt);
  EXPECT_TRUE(client.logs.empty());
}

TEST_F(Reload, FailedReloadKeepsThePreviousAnalyzerAndStillReanalyses) {
  // YAML that cannot parse, so the reload fails.
  dir.write("vorne-style.yml", "buzzwords: [\n");
  state.on_did_change_configuration({nullptr});
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0].first, 1);
  EXPECT_TRUE(client.logs[0].second.starts_with("Failed to reload config: Failed to parse YAML " + config.string()));
  EXPECT_EQ(client.published.size(), 2u);
  // Both documents are re-analysed with the previous analyzer, which still gives the count from
  // the SetUp configuration.
  EXPECT_EQ(buzzwords_in(dir.uri("a.md")), 1u);  // still zebra, from the previous configuration
}

TEST_F(Reload, WatchedFilesReloadOnceWhenTheConfigurationIsNamed) {
  auto event = [&](std::vector<std::string> uris) {
    DidChangeWatchedFilesParams params;
    for (const auto& u : uris) params.uris.push_back(uri(u));
    state.on_did_change_watched_files(params);
  };
  // A file that is not the configuration triggers no reload.
  event({dir.uri("other.yml")});
  EXPECT_TRUE(client.logs.empty());
  // The configuration named twice in one event reloads once: one log line and one publication for
  // each of the two open documents.
  event({dir.uri("x.md"), dir.uri("vorne-style.yml"), dir.uri("vorne-style.yml")});
  EXPECT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.published.size(), 2u);

  // Without a configuration path any path that ends in the default name matches.
  client.clear();
  state.config_path.reset();
  // Without a configuration path, the file name must end the path; a trailing .bak prevents a
  // match.
  event({dir.uri("vorne-style.yml.bak")});
  EXPECT_TRUE(client.logs.empty());
  // Any name ending in the default name matches, yet the reload still reads the root's file, as
  // the logged path shows.
  event({dir.uri("sub/my-vorne-style.yml")});
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0].second, "Quillmark config loaded: " + config.string());
}

TEST_F(Reload, ConfigurationChangeWithBlankPathFallsBackToTheRootFile) {
  state.config_path = dir.path() / "missing.yml";
  // A blank path in a change clears config_path, and the load then falls back to the root's file
  // and records that path.
  state.on_did_change_configuration({Json{{"configPath", "  "}}});
  EXPECT_EQ(state.config_path, config);
  EXPECT_EQ(client.logs.back().second, "Quillmark config loaded: " + config.string());
}

}  // namespace
}  // namespace quillmark::lsp
