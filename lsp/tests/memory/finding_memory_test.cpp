// The heap an edit holds for its findings, measured on the server's path: this executable
// replaces the global allocation functions to count the bytes live at once (as the allocator
// sizes each block) and their peak. Every case states the most the edit may hold, in terms of
// what it publishes and what it counts, and checks its premise first.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

#include "analyzer/analyzer.hpp"
#include "config/config.hpp"
#include "documents.hpp"
#include "jsonrpc.hpp"
#include "server.hpp"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

std::size_t block_size(void* block) {
#ifdef _WIN32
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

}  // namespace

namespace {

void* counted_alloc(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  const std::size_t now = live_bytes += block_size(block);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void counted_free(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes -= block_size(block);
  std::free(block);
}

}  // namespace

// Every form but the aligned ones, which this code does not use, so that each block is freed by
// the form that counted it.
void* operator new(std::size_t size) {
  if (void* block = counted_alloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void operator delete(void* block) noexcept { counted_free(block); }
void operator delete[](void* block) noexcept { counted_free(block); }
void operator delete(void* block, std::size_t) noexcept { counted_free(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_free(block); }

namespace quillmark::lsp {
namespace {

// The most bytes live at once while `work` runs, beyond those live before it.
template <typename Work>
std::size_t peak_during(Work&& work) {
  const std::size_t before = live_bytes.load();
  peak_bytes = before;
  work();
  return peak_bytes.load() - before;
}

// An editor that keeps only the size of each publication.
class SizeClient final : public Client {
 public:
  void log_message(int, std::string_view) override {}
  void show_message(int, std::string_view) override { ++shown; }
  void publish_diagnostics(std::string message) override { sizes.push_back(message.size()); }

  std::vector<std::size_t> sizes;
  int shown = 0;
};

// The compiled-in configuration on documents made of one finding every three bytes: the edit
// holds the published notification, the findings' records (at most twice over, as their list
// grows) and a few copies of the text, and nothing for each finding besides.
TEST(FindingMemory, DefaultsOnAFindingEveryThreeBytes) {
  for (const std::string unit : {"12%", "\u201c"}) {
    SCOPED_TRACE(unit);
    std::string text;
    for (int i = 0; i < 30'000; ++i) text += unit;
    const std::size_t findings = default_analyzer()->analyze(text).findings.size();
    ASSERT_EQ(findings, text.size() / 3);  // the premise

    SizeClient client;
    ServerState state(client);
    const Uri uri = *Uri::parse("file:///w/doc.md");
    DidOpenParams params{uri, 1, std::move(text)};
    const std::size_t text_size = params.text.size();
    const std::size_t peak = peak_during([&] { state.on_did_open(std::move(params)); });
    ASSERT_EQ(client.sizes.size(), 1u);
    const std::size_t published = client.sizes[0];
    const std::size_t most = published + 2 * findings * sizeof(Finding) + 4 * text_size + (256 << 10);
    EXPECT_LE(peak, most) << "published " << published << " bytes for " << findings << " findings";
  }
}

// Patterns that report at every character, each finding quoting a pattern of about the longest
// length a pattern may have: what the analysis and its publication hold stays within the
// allowance (a unit a byte), however many findings the patterns would report unpaid.
TEST(FindingMemory, FindingsOfPatternsHoldAtMostTheAllowance) {
  Config config = Config::default_value();
  for (int i = 0; i < 20; ++i) {
    config.profile_defaults.forbidden_patterns.push_back(".(?#" + std::string(490, 'c') + ")(?#" +
                                                          std::to_string(i) + ")");
  }
  const auto analyzer = Analyzer::create(std::move(config)).value();
  const CompiledProfile& profile = analyzer->compiled_profiles().at("default");
  const std::string text(4'000, 'a');
  PatternWork allowance;
  allowance.base = 4'000'000;
  allowance.per_byte = 0;
  // The premise: unpaid, the findings hold well over the allowance.
  Finding one = analyzer->analyze_document("a", profile, std::nullopt).findings.at(0);
  ASSERT_GT(20 * text.size() * held_bytes(one, "a"), 10 * allowance.base);

  std::size_t published = 0;
  std::vector<std::string> stopped;
  const std::size_t peak = peak_during([&] {
    AnalysisReport report = analyzer->analyze_document(text, profile, allowance);
    published = diagnostics_message(*Uri::parse("file:///w/doc.md"), report.findings, CategoryFilter{}, text, 1).size();
    stopped = std::move(report.stopped_patterns);
  });
  EXPECT_FALSE(stopped.empty());
  EXPECT_GT(published, allowance.base / 4);
  EXPECT_LE(peak, allowance.base + 4 * text.size() + (256 << 10)) << "published " << published << " bytes";
}

}  // namespace
}  // namespace quillmark::lsp
