// The evidence rules: claims that ask the reader to act or to trust without evidence. Marketing
// calls to action and phrases of certainty come from the profile's phrase lists; bare
// percentages from the built-in percentage pattern. A confidence phrase or percentage in a
// sentence that cites a source is not reported, and neither is a percentage in a sentence that
// says what it is a percentage of. Each function is one step of the analysis pass, run in the
// order declared here, and appends its findings to the context.
// Thread safety: the functions touch only the context they are given.
#pragma once

namespace quillmark {

class AnalysisContext;

namespace rules {

void check_calls_to_action(AnalysisContext& context);
void check_confidence_claims(AnalysisContext& context);
// A percentage that the confidence-claim step has already reported at the same offset is not
// reported again. Those are exactly the confidence findings already in the context, since no
// earlier step reports that category, so this step reads them there instead of keeping a set
// of its own between the steps.
void check_numeric_confidence(AnalysisContext& context);

}  // namespace rules
}  // namespace quillmark
