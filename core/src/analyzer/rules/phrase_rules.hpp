// The phrase-list rules, the first rules of every analysis: puffery, vague attributions,
// buzzwords and transitional filler (grouped by sentence), marketing cliches, template phrasing
// and exaggerated ranges. Each takes the pass's context and appends its findings to it.
// Thread safety: the functions touch only the context they are given.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quillmark {

class AnalysisContext;

namespace rules {

// Plain replacements offered for buzzwords, keyed by the lower-case buzzword.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 29> BUZZWORD_REPLACEMENTS = {{
    {"delve into", "look at"},
    {"navigate the landscape", "map the area"},
    {"delve", "look at"},
    {"deep dive", "look closely"},
    {"underscores", "shows"},
    {"showcasing", "showing"},
    {"pivotal", "important"},
    {"realm", "field"},
    {"meticulous", "detailed"},
    {"leverage", "use"},
    {"utilise", "use"},
    {"utilize", "use"},
    {"facilitate", "help"},
    {"optimise", "improve"},
    {"optimize", "improve"},
    {"embark", "start"},
    {"embark on a journey", "start"},
    {"underscore", "highlight"},
    {"aims to explore", "studies"},
    {"aligns", "fits"},
    {"seamless", "smooth"},
    {"seamlessly", "smoothly"},
    {"robust", "solid"},
    {"robustly", "solidly"},
    {"innovative", "new"},
    {"transformative", "changing"},
    {"unprecedented", "new"},
    {"plethora", "many"},
    {"empower", "help"},
}};

// The replacement for a lower-case buzzword, if the table has one.
std::optional<std::string_view> buzzword_replacement(std::string_view lower_buzzword);

void check_puffery(AnalysisContext& context);
void check_weasel(AnalysisContext& context);
void check_buzzwords(AnalysisContext& context);
void check_transitions(AnalysisContext& context);
void check_marketing(AnalysisContext& context);
void check_templates(AnalysisContext& context);
void check_exaggerated_ranges(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
