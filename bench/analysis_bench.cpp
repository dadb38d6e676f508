// Throughput of a whole analysis under the compiled-in configuration: generated Markdown of
// 10 KB to 10 MB (time should grow linearly with size), and the Rust book as a real corpus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "config/config.hpp"

namespace {

using quillmark::Analyzer;

// Built on the first call and shared by both benchmarks; a default configuration the analyzer
// refuses goes to fatal instead of being timed.
const Analyzer& shared_analyzer() {
  static const std::shared_ptr<const Analyzer> analyzer = [] {
    auto created = Analyzer::create(quillmark::Config::default_value());
    if (!created) quillmark::fatal("benchmark analyzer");
    return created.value();
  }();
  return *analyzer;
}

// Deterministic Markdown that looks like technical documentation: headings, prose with the odd
// buzzword, transition, template phrase or vague attribution, lists, links, inline and fenced code.
class MarkdownGenerator {
 public:
  explicit MarkdownGenerator(std::uint32_t seed) : rng_(seed) {}

  // Appends whole sections until the text reaches `size`, then cuts it back to exactly `size`, so
  // the last block may end mid-word or inside an open fence; the extra 4096 reserved bytes cover
  // most of the last section's overshoot.
  std::string generate(std::size_t size) {
    std::string out;
    out.reserve(size + 4096);
    std::size_t section = 0;
    while (out.size() < size) {
      // Only the first section gets a level-one heading, and ++section numbers the sections from
      // 1.
      out += section == 0 ? "# " : "## ";
      out += "Section " + std::to_string(++section) + " about " + word() + " " + word() + "\n\n";
      // Each section gets 2 to 5 blocks: a list one time in six, a fenced block one in six, and a
      // paragraph four in six.
      const int blocks = 2 + pick(4);
      for (int b = 0; b < blocks; ++b) {
        switch (pick(6)) {
          case 0: list(out); break;
          case 1: fenced_code(out); break;
          default: paragraph(out); break;
        }
        out += "\n";
      }
    }
    out.resize(size);
    return out;
  }

 private:
  // Reduces the Mersenne Twister output modulo n, so a given seed always yields the same text.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  std::string word() {
    static const std::array<const char*, 40> words = {
        "the",     "parser",  "reads",   "each",    "line",     "and",     "stores",  "tokens", "in",
        "a",       "buffer",  "before",  "handing", "them",     "to",      "compiler", "which",  "checks",
        "types",   "of",      "every",   "value",   "module",   "function", "returns", "error",  "when",
        "input",   "is",      "invalid", "cache",   "request",  "server",  "client",  "thread", "memory",
        "results", "quickly", "borrow",  "checker"};
    return words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
  }

  void sentence(std::string& out) {
    static const std::array<const char*, 10> spice = {
        "we leverage", "a robust", "seamlessly", "it is worth noting that", "Moreover,",
        "experts say", "from start to finish to release", "in this article", "a pivotal", "therefore"};
    // Each sentence has 8 to 21 slots; each slot is a spice phrase, inline code or a link one time
    // in 60 each, and otherwise a plain word.
    const int length = 8 + pick(14);
    for (int i = 0; i < length; ++i) {
      if (i > 0) out += ' ';
      const int roll = pick(60);
      if (roll == 0) {
        out += spice[static_cast<std::size_t>(pick(static_cast<int>(spice.size())))];
      } else if (roll == 1) {
        out += "`" + word() + "()`";
      } else if (roll == 2) {
        out += "[" + word() + "](https://example.com/" + word() + ".html)";
      } else {
        std::string w = word();
        // Capitalizes by an ASCII shift; every entry in the word list starts with a lowercase
        // letter, so w[0] lies in 'a'..'z'.
        if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        out += w;
      }
    }
    out += pick(10) == 0 ? "?" : ".";
  }

  void paragraph(std::string& out) {
    const int sentences = 2 + pick(5);
    for (int s = 0; s < sentences; ++s) {
      // Sentences are joined by a line break one time in three, so one paragraph may span several
      // lines.
      if (s > 0) out += pick(3) == 0 ? "\n" : " ";
      sentence(out);
    }
    out += "\n";
  }

  void list(std::string& out) {
    const int items = 2 + pick(6);
    for (int i = 0; i < items; ++i) {
      // Each item picks its marker on its own, so one list can mix "- " and "3. " items.
      out += pick(2) == 0 ? "- " : std::to_string(i + 1) + ". ";
      if (pick(4) == 0) out += "**" + word() + "**: ";
      out += word() + " " + word() + " " + word() + "\n";
    }
  }

  void fenced_code(std::string& out) {
    out += "```rust\n";
    const int lines = 2 + pick(8);
    for (int i = 0; i < lines; ++i) out += "    let " + word() + " = " + word() + "(" + word() + ");\n";
    out += "```\n";
  }

  std::mt19937 rng_;
};

// Generated once per size and kept for the whole process, always from seed 42; the stream of
// choices does not depend on size, so the 10 KiB text is a prefix of the 100 KiB one, and so on.
const std::string& generated_text(std::size_t size) {
  static std::map<std::size_t, std::string> texts;
  auto found = texts.find(size);
  if (found == texts.end()) found = texts.emplace(size, MarkdownGenerator(42).generate(size)).first;
  return found->second;
}

void BM_AnalyzeGenerated(benchmark::State& state) {
  const Analyzer& analyzer = shared_analyzer();
  const std::string& text = generated_text(static_cast<std::size_t>(state.range(0)));
  std::size_t findings = 0;
  // findings keeps only the last iteration's count for the counter, and DoNotOptimize stops the
  // report from being discarded.
  for (auto _ : state) {
    auto report = analyzer.analyze(text);
    findings = report.findings.size();
    benchmark::DoNotOptimize(report);
  }
  // Bytes processed are iterations times text size, e.g. 10 iterations over 1 MiB report 10 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}
// The arguments give 10 KiB (10 << 10) up to 10 MiB (10 << 20), and times are wall-clock.
BENCHMARK(BM_AnalyzeGenerated)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Uses the corpus location fixed at build time when it is defined; otherwise the location is
// derived from this source file's own path.
std::filesystem::path rust_book_dir() {
#ifdef QUILLMARK_CORPUS_DIR
  return std::filesystem::path(QUILLMARK_CORPUS_DIR) / "rust-book";
#else
  // The shared corpus sits beside the repository: <repo>/bench/this_file -> <repo>/../shared.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "corpus" /
         "rust-book";
#endif
}

std::string read_rust_book() {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  // With the error_code overload, a missing directory yields no entries instead of throwing, so
  // the text stays empty and the benchmark skips.
  for (const auto& entry : std::filesystem::directory_iterator(rust_book_dir(), error)) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  // Sorting makes the joined text independent of the order in which the directory lists its
  // entries.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    text += content.str();
    text += "\n";
  }
  return text;
}

void BM_AnalyzeRustBook(benchmark::State& state) {
  // Read once per process, on the first run of this benchmark.
  static const std::string text = read_rust_book();
  if (text.empty()) {
    state.SkipWithError("Rust book corpus not found");
    return;
  }
  const Analyzer& analyzer = shared_analyzer();
  for (auto _ : state) benchmark::DoNotOptimize(analyzer.analyze(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AnalyzeRustBook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
