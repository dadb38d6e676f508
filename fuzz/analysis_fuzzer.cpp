// Fuzz target: configuration plus Markdown -> findings -> diagnostics. The input is a YAML
// configuration, a line "%%%%", then the Markdown; without that line it is all Markdown under the
// compiled-in configuration. Invalid UTF-8 in the Markdown becomes U+FFFD, as the server only
// ever holds valid text. Checked for every finding: its range lies within the text on character
// boundaries (and so do its quoted text and snippet), its line and column name a place in the text,
// and the diagnostics encode to JSON whose ranges are the protocol positions of those offsets. A copy cut inside its last character is
// analysed too, in a buffer of exactly its size, for reads past the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyzer/analyzer.hpp"
#include "config/reader.hpp"
#include "documents.hpp"
#include "fuzz_support.hpp"
#include "protocol.hpp"
#include "uri.hpp"
#include "yaml/reader.hpp"

namespace {

using namespace quillmark;

constexpr std::string_view SEPARATOR = "%%%%\n";

// The analyzer for a configuration text (the compiled-in one for an empty text), kept for the
// next input: the fuzzer mostly changes the Markdown, and building an analyzer costs more than
// an analysis.
std::shared_ptr<const Analyzer> analyzer_for(const std::string& config_text) {
  static std::string cached_text;
  static std::shared_ptr<const Analyzer> cached;
  if (cached && config_text == cached_text) return cached;
  std::shared_ptr<const Analyzer> built;
  if (config_text.empty()) {
    auto created = Analyzer::create(Config::default_value());
    fuzz::check(created.ok(), "the compiled-in configuration builds");
    built = created.value();
  } else {
    auto tree = yaml::parse(config_text);
    if (!tree.ok()) return nullptr;
    auto config = read_config_from_value(std::move(tree.value()));
    if (!config.ok()) return nullptr;
    auto created = Analyzer::create(std::move(config.value()));
    if (!created.ok()) return nullptr;
    built = created.value();
  }
  cached_text = config_text;
  cached = built;
  return built;
}

// The protocol position of a byte offset on a character boundary, counted independently of the
// server's conversion: line feeds before it, and UTF-16 units since the last one.
lsp::Position protocol_position(std::string_view text, std::size_t offset) {
  lsp::Position position;
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  for (char c : before) position.line += c == '\n';
  position.character = static_cast<std::uint32_t>(text::utf16_length(before.substr(line_start)));
  return position;
}

// Whether the 1-based line and column (in characters) name a place in the text: an existing line,
// and a column from the line's first character to just after its last. (Most rules place a finding
// at its start; some at a telling character inside it, such as the first exclamation mark.)
bool names_a_place_in(std::string_view text, std::size_t line, std::size_t column) {
  if (line == 0) return false;
  std::size_t line_start = 0;
  for (std::size_t k = 1; k < line; ++k) {
    const std::size_t feed = text.find('\n', line_start);
    if (feed == std::string_view::npos) return false;
    line_start = feed + 1;
  }
  const std::string_view rest = text.substr(line_start);
  return column >= 1 && column <= text::char_count(rest.substr(0, rest.find('\n'))) + 1;
}

// A range of the text on character boundaries.
bool is_piece_of(std::string_view text, const TextRange& range) {
  return range.start <= range.end && range.end <= text.size() && text::is_char_boundary(text, range.start) &&
         text::is_char_boundary(text, range.end);
}

void check_findings(std::string_view text, const AnalysisReport& report) {
  std::size_t counted = 0;
  for (const auto& entry : report.category_counts) counted += entry.second;
  fuzz::check(counted == report.findings.size(), "category counts add up to the findings");
  for (const Finding& f : report.findings) {
    const std::string message = f.message(text);
    fuzz::check(is_piece_of(text, TextRange{f.start, f.end}), "finding within the text on character boundaries",
                message);
    fuzz::check(is_piece_of(text, f.quoted) && is_piece_of(text, f.snippet_range),
                "quoted text and snippet within the text on character boundaries", message);
    fuzz::check(names_a_place_in(text, f.line, f.column), "finding line and column name a place in the text", message);
  }
}

void check_diagnostics(std::string_view text, const AnalysisReport& report) {
  const std::vector<Finding>& findings = report.findings;
  const std::string message =
      lsp::diagnostics_message(*lsp::Uri::parse("file:///fuzz/doc.md"), findings, lsp::CategoryFilter{}, text, 1);
  const auto json = nlohmann::json::parse(message, nullptr, false);
  fuzz::check(!json.is_discarded(), "diagnostics encode to JSON", message);
  const auto& encoded = json.at("params").at("diagnostics");
  fuzz::check(encoded.size() == findings.size(), "one diagnostic per finding");
  for (std::size_t k = 0; k < findings.size(); ++k) {
    const auto& range = encoded[k].at("range");
    const lsp::Position start = protocol_position(text, findings[k].start);
    const lsp::Position end = protocol_position(text, findings[k].end);
    fuzz::check(range.at("start").at("line") == start.line && range.at("start").at("character") == start.character,
                "diagnostic start is the protocol position of the finding", message);
    fuzz::check(range.at("end").at("line") == end.line && range.at("end").at("character") == end.character,
                "diagnostic end is the protocol position of the finding", message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string config_text;
  std::string_view markdown = input;
  const std::size_t separator = input.starts_with(SEPARATOR) ? 0 : input.find("\n" + std::string(SEPARATOR));
  if (separator != std::string_view::npos) {
    const std::size_t config_end = separator == 0 ? 0 : separator + 1;
    config_text = fuzz::valid_utf8(input.substr(0, config_end));
    markdown = input.substr(config_end + SEPARATOR.size());
  }
  const auto analyzer = analyzer_for(config_text);
  if (!analyzer) return 0;
  const std::string text = fuzz::valid_utf8(markdown);

  std::vector<std::string> profiles = {analyzer->default_profile()};
  for (const auto& profile : analyzer->config().profiles) {
    if (profiles.size() == 4) break;
    if (!text::is_blank(profile.name)) profiles.push_back(profile.name);  // blank names are left out
  }
  for (const auto& name : profiles) {
    auto report = analyzer->analyze_with_profile(text, name);
    fuzz::check(report.ok(), "a configured profile analyses", name);
    check_findings(text, report.value());
    check_diagnostics(text, report.value());
  }

  // Cut inside the last character: nothing may be read past the end of the cut.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) {
    const std::vector<char> cut(text.begin(), text.end() - 1);
    const std::string_view view(cut.data(), cut.size());
    for (const Finding& f : analyzer->analyze(view).findings) {
      fuzz::check(f.start <= f.end && f.end <= view.size(), "finding within the cut text", f.message(view));
    }
  }
  return 0;
}
