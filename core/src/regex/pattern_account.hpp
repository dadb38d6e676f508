// PatternAccount: one configured pattern's account on the work of one analysis: the work it
// charges (shared by every pattern of the analysis) and whether it has stopped. It keeps no
// allowance of its own. So no pattern and no text can make an analysis run without end, while
// what a pattern matches never depends on the figures (or on time, load or the machine).
// A configured pattern is searched on the linear-time matcher (linear.hpp), whose every unit of
// work stands for a bounded amount of time whatever the pattern: a state visited, a thread
// stepped, a character position, 8 bytes skipped, and for an engine call of a character test a
// share in proportion to the test's compiled code. The patterns of one analysis share one
// allowance of units (SearchWork, with the engine's answers for characters past ASCII that the
// analysis has had), from which the analysis also pays for the findings the patterns report, a
// unit a byte they hold; when it is spent, every pattern still searching stops: it matches
// nothing more in that analysis (stopped()). Every figure here is a count fixed by the
// configuration and the text, so whether and where a pattern stops is too.
// Thread safety: a PatternAccount belongs to one analysis, on one thread at a time.
#pragma once

#include "regex/work.hpp"

namespace quillmark::regex {

class PatternAccount {
 public:
  // `shared`: the work of the analysis, which must outlive the account.
  explicit PatternAccount(SearchWork& shared) : shared_(&shared) {}

  // The pattern went over the analysis's allowance, or the engine failed in one of its searches,
  // and matches nothing more.
  bool stopped() const { return stopped_; }

  SearchWork& work() { return *shared_; }
  void stop() { stopped_ = true; }

 private:
  SearchWork* shared_;
  bool stopped_ = false;
};

}  // namespace quillmark::regex
