// PatternListSearch: the entries of one configured pattern list (banned headings, templates,
// required and forbidden patterns) run in list order, each distinct pattern searched once. A
// list may name a pattern many times (up to the resolved-entry bound): a later entry reports
// again, in the same order, what the pattern's first entry reported, at the cost of those
// findings (AnalysisContext::repeat_findings) and no search. Once the patterns' allowance is
// spent, every remaining entry is passed over in one step (AnalysisContext::pattern_searchable),
// so no loop over entries and units outlives the allowance.
// Thread safety: one object belongs to one rule of one pass.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "analyzer/analysis_context.hpp"

namespace quillmark::rules {

class PatternListSearch {
 public:
  explicit PatternListSearch(AnalysisContext& context) : context_(context) {}

  // The entry of pattern `id`: `search()` searches with the pattern and reports what it finds,
  // for the pattern's first entry; a later entry repeats those findings. A stopped pattern
  // reports nothing more: its first entry's findings are not repeated either.
  template <typename Search>
  void entry(PatternId id, Search&& search) {
    if (!context_.pattern_searchable(id)) return;
    if (reported_.empty()) reported_.resize(context_.profile.patterns->size());
    Reported& reported = reported_[id];
    if (reported.known) {
      context_.repeat_findings(id, reported.from, reported.to);
      return;
    }
    const std::size_t from = context_.finding_count();
    std::forward<Search>(search)();
    if (!context_.pattern_stopped(id)) reported = Reported{from, context_.finding_count(), true};
  }

 private:
  struct Reported {
    std::size_t from = 0;
    std::size_t to = 0;
    bool known = false;
  };

  AnalysisContext& context_;
  std::vector<Reported> reported_;  // by PatternId, made on the first entry searched
};

}  // namespace quillmark::rules
