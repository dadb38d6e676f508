/*
 * Tests how ServerState looks at the notifications queued behind the running handler
 * (FakeClient::queued) to skip work that a later message will redo. A change goes unpublished when
 * a queued message will publish the same document again. replaces_queued_notification decides
 * whether a later whole-text notification supersedes an earlier one. Configuration reload triggers
 * in a row load only once. Each test starts from a config that throttles "zebra", two open
 * documents a and b, and a cleared client.
 */
#include <gtest/gtest.h>

#include "fake_client.hpp"
#include "server.hpp"

namespace quillmark::lsp {
namespace {

using testing::FakeClient;
using testing::TempDir;

// The version is taken as Json so a case can pass a string and make the notification fail to
// decode.
Json document_params(const std::string& uri, Json version = 3) {
  return {{"textDocument", {{"uri", uri}, {"version", std::move(version)}}}, {"contentChanges", {{{"text", "Newer.\n"}}}}};
}

class LookAhead : public ::testing::Test {
 protected:
  // The config is loaded here so a later reload shows up as exactly one log line; the client is
  // cleared so the opening publications are not counted.
  void SetUp() override {
    state.workspace_root = dir.path();
    config = dir.write("vorne-style.yml", "buzzwords:\n  throttle: [zebra]\n");
    ASSERT_TRUE(state.load_config().ok());
    open(a, "A zebra and synergy.\n");
    open(b, "Nothing.\n");
    client.clear();
  }
  Uri uri(const std::string& text) { return *Uri::parse(text); }
  void open(const std::string& u, std::string text) { state.on_did_open({uri(u), 1, std::move(text)}); }
  std::vector<std::string> published_uris() const {
    std::vector<std::string> uris;
    for (const auto& p : client.published) uris.push_back(p.uri);
    return uris;
  }

  FakeClient client;
  ServerState state{client};
  // Members are initialized in declaration order, so dir must come before a and b, whose
  // initializers call dir.uri. client comes before state, which holds it.
  TempDir dir;
  std::filesystem::path config;
  std::string a = dir.uri("a.md");
  std::string b = dir.uri("b.md");
};

TEST_F(LookAhead, ChangeIsPublishedUnlessAQueuedMessagePublishesForTheDocumentAgain) {
  struct Case {
    const char* name;
    std::string method;
    Json params;
    bool published;
  };
  const Json settings = {{"settings", Json::object()}};
  // published is true only where the queued message will not publish a again: it fails to decode,
  // names another document or file, or is a notification that publishes nothing.
  const Case cases[] = {
      {"a newer change", "textDocument/didChange", document_params(a), false},
      {"a change without content", "textDocument/didChange", {{"textDocument", {{"uri", a}, {"version", 3}}}, {"contentChanges", Json::array()}}, false},
      {"a change that does not decode", "textDocument/didChange", document_params(a, "three"), true},
      {"an open", "textDocument/didOpen", {{"textDocument", {{"uri", a}, {"languageId", "markdown"}, {"version", 3}, {"text", "x"}}}}, false},
      {"a close", "textDocument/didClose", {{"textDocument", {{"uri", a}}}}, false},
      {"a save", "textDocument/didSave", {{"textDocument", {{"uri", a}}}}, false},
      {"a change of another document", "textDocument/didChange", document_params(b), true},
      {"a save of another document", "textDocument/didSave", {{"textDocument", {{"uri", b}}}}, true},
      {"a save of the configuration", "textDocument/didSave", {{"textDocument", {{"uri", dir.uri("vorne-style.yml")}}}}, false},
      {"a configuration change", "workspace/didChangeConfiguration", settings, false},
      {"a configuration change that does not decode", "workspace/didChangeConfiguration", Json::object(), true},
      {"watched files naming the configuration", "workspace/didChangeWatchedFiles", {{"changes", {{{"uri", dir.uri("vorne-style.yml")}, {"type", 2}}}}}, false},
      {"watched files naming another file", "workspace/didChangeWatchedFiles", {{"changes", {{{"uri", dir.uri("x.yml")}, {"type", 2}}}}}, true},
      {"another notification", "textDocument/willSave", {{"textDocument", {{"uri", a}}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client.clear();
    // A single message is queued behind the change under test.
    client.queued = {{c.method, c.params}};
    state.on_did_change({uri(a), 2, std::string("A zebra.\n")});
    EXPECT_EQ(client.published.size(), c.published ? 1u : 0u);
    // The text and version are kept even when publishing is skipped, so requests handled before
    // the queued message see them.
    EXPECT_EQ(state.documents.at(a).version, 2);  // stored all the same, for requests in between
    // Inspecting the queue must not move out of the queued Json.
    EXPECT_EQ(client.queued.front().second, c.params);  // looked at, not taken apart
  }
}

TEST_F(LookAhead, AWholeTextReplacesTheStoringNotificationOfTheSameDocumentBeforeIt) {
  const Json opened = {{"textDocument", {{"uri", a}, {"languageId", "markdown"}, {"version", 2}, {"text", "x"}}}};
  const Json empty_change = {{"textDocument", {{"uri", a}, {"version", 3}}}, {"contentChanges", Json::array()}};
  struct Case {
    const char* name;
    std::string earlier_method;
    Json earlier;
    std::string later_method;
    Json later;
    bool replaces;
  };
  // A later open, or a change with content, for the same document replaces an earlier open or
  // change, even one without content. It never replaces a close or a save, and it never replaces
  // anything when the later message is empty or does not decode.
  const Case cases[] = {
      {"a change after a change", "textDocument/didChange", document_params(a), "textDocument/didChange", document_params(a, 4), true},
      {"a change after an open", "textDocument/didOpen", opened, "textDocument/didChange", document_params(a), true},
      {"an open after a change", "textDocument/didChange", document_params(a), "textDocument/didOpen", opened, true},
      {"a change without content", "textDocument/didChange", document_params(a), "textDocument/didChange", empty_change, false},
      {"after a change without content", "textDocument/didChange", empty_change, "textDocument/didChange", document_params(a), true},
      {"another document", "textDocument/didChange", document_params(b), "textDocument/didChange", document_params(a), false},
      {"after a close", "textDocument/didClose", {{"textDocument", {{"uri", a}}}}, "textDocument/didOpen", opened, false},
      {"after a save", "textDocument/didSave", {{"textDocument", {{"uri", a}}}}, "textDocument/didChange", document_params(a), false},
      {"a later one that does not decode", "textDocument/didChange", document_params(a), "textDocument/didChange", document_params(a, "x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Non-const copies are passed and compared afterwards to show the function leaves both
    // messages intact.
    Json earlier = c.earlier;
    Json later = c.later;
    EXPECT_EQ(replaces_queued_notification(c.earlier_method, earlier, c.later_method, later), c.replaces);
    EXPECT_EQ(earlier, c.earlier);  // looked at, not taken apart
    EXPECT_EQ(later, c.later);
  }
}

TEST_F(LookAhead, OpenOfAnAgentFileIsLeftOutLikeAnyOther) {
  const std::string agent = dir.uri("CLAUDE.md");
  // The queued close means the open publishes nothing, even though agent instruction files are
  // otherwise skipped by path.
  client.queued = {{"textDocument/didClose", {{"textDocument", {{"uri", agent}}}}}};
  open(agent, "We leverage synergy.\n");
  EXPECT_TRUE(client.published.empty());
}

TEST_F(LookAhead, UnknownDocumentsAlwaysGetTheirEmptyList) {
  const std::string unknown = dir.uri("never.md");
  client.queued = {{"textDocument/didChange", document_params(unknown)}};
  // An unknown document gets one publication without a version even when a change for it is
  // queued.
  state.on_did_change({uri(unknown), 2, std::nullopt});
  ASSERT_EQ(client.published.size(), 1u);
  EXPECT_EQ(client.published[0].version, std::nullopt);
}

TEST_F(LookAhead, ReloadTriggersInARowLoadOnceWithEverySettingApplied) {
  dir.write("vorne-style.yml", "buzzwords:\n  throttle: [synergy]\n");
  // A later trigger is queued: the settings apply, the load and the re-analysis wait for it.
  client.queued = {{"workspace/didChangeWatchedFiles", {{"changes", {{{"uri", dir.uri("vorne-style.yml")}, {"type", 2}}}}}}};
  // The profile setting applies at once, but the load waits, as does the save below, because a
  // trigger is still queued.
  state.on_did_change_configuration({Json{{"profile", "docs"}}});
  EXPECT_EQ(state.forced_profile, "docs");
  state.on_did_save({uri(dir.uri("vorne-style.yml"))});
  EXPECT_TRUE(client.logs.empty());
  EXPECT_TRUE(client.published.empty());

  // The last trigger loads and re-analyses every document once.
  client.queued.clear();
  DidChangeWatchedFilesParams event;
  event.uris.push_back(uri(dir.uri("vorne-style.yml")));
  state.on_did_change_watched_files(event);
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0].second, "Quillmark config loaded: " + config.string());
  EXPECT_EQ(client.published.size(), 2u);
}

TEST_F(LookAhead, ReanalysisLeavesOutTheDocumentsThatAQueuedChangeReplaces) {
  client.queued = {{"textDocument/didChange", document_params(a)}};
  // The reload still happens, but a is left out because the queued change for it will publish it
  // again.
  state.on_did_change_configuration({Json::object()});
  EXPECT_EQ(client.logs.size(), 1u);  // loaded: a change is no reload
  EXPECT_EQ(published_uris(), std::vector<std::string>{b});
}

}  // namespace
}  // namespace quillmark::lsp
