// The structure rules: judge the shape of the whole document. Sections with too few sentences,
// boilerplate headings (a summary next to a conclusion), too few code fences, required patterns
// that never occur and forbidden patterns that do. Each rule is switched on by the profile.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmark {

class AnalysisContext;

namespace rules {

// Headings with one of these titles (lower-cased, whole title) make the boilerplate triad.
inline constexpr std::array<std::string_view, 3> TRIAD_TITLES = {"summary", "conclusion", "future development"};

// The position of the family's document-level findings (document_start_offset), found on first
// use and kept for the later rules of the same run.
class DocumentStart {
 public:
  explicit DocumentStart(const AnalysisContext& context) : context_(context) {}
  std::optional<std::size_t> offset();

 private:
  const AnalysisContext& context_;
  bool known_ = false;
  std::optional<std::size_t> offset_;
};

// The structure block of the pass: the five rules below, in this order.
void check_structure_rules(AnalysisContext& context);

void check_thin_sections(AnalysisContext& context);
void check_boilerplate_triad(AnalysisContext& context);
void check_code_blocks(AnalysisContext& context, DocumentStart& document_start);
void check_required_patterns(AnalysisContext& context, DocumentStart& document_start);
void check_forbidden_patterns(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
