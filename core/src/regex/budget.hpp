// PatternBudget: the counted work of one configured pattern in one analysis, so that no pattern
// and no text can make an analysis run without end, while what a pattern matches never depends
// on the budget's figures (or on time, load or the machine).
//
// A budgeted search runs on the backtracking engine (PCRE2 with JIT) first. It looks for
// starts in windows, one engine call each, on the text cut off a margin after the window, in
// hard partial mode: a call that would need to read past the cut says so, and is made again
// with a wider margin, so the cut never changes a result. Each call is charged the bytes it was
// given from its first start on, and each start may take ENGINE_STEPS_PER_START backtracking
// steps. When the pattern has spent its engine allowance (ENGINE_ALLOWANCE_BASE plus
// ENGINE_ALLOWANCE_PER_BYTE for each byte of the text) or a start needs more steps, the pattern
// moves to the linear-time matcher (linear.hpp) for the rest of the analysis: it takes over the
// search where the engine left it and finds exactly what the engine would have found.
// Beside its own engine allowance, every call is charged to an engine allowance shared by the
// patterns of the analysis; when that is spent, every pattern moves on. The linear-time matcher
// counts its own work on an allowance shared by every pattern of the analysis too; only when
// that is spent does a pattern stop, matching nothing more in the analysis (stopped()). Every figure here is a count fixed by the pattern and the text, so whether and
// where a pattern stops is too.
// Thread safety: a PatternBudget belongs to one analysis, on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/work.hpp"

namespace quillmark::regex {

// Backtracking steps one start may take on the engine before the pattern moves to the
// linear-time matcher; starts over prose take a few.
inline constexpr std::uint64_t ENGINE_STEPS_PER_START = 100;
// The engine allowance of one pattern in one analysis, in bytes handed to the engine: about 2
// bytes for each byte of text in a pattern that rarely matches, and the margin again for each
// match, so an honest pattern stays far inside it.
inline constexpr std::uint64_t ENGINE_ALLOWANCE_BASE = 1ULL << 20;
inline constexpr std::uint64_t ENGINE_ALLOWANCE_PER_BYTE = 32;

// The figures of the searches; tests make them small so that every path is taken.
struct BudgetLimits {
  std::uint64_t engine_base = ENGINE_ALLOWANCE_BASE;
  std::uint64_t engine_per_byte = ENGINE_ALLOWANCE_PER_BYTE;
  std::uint64_t steps_per_start = ENGINE_STEPS_PER_START;
  // Start positions of an engine window: the first window of a search has window_min, and each
  // window without a match twice the one before, up to window_max.
  std::size_t window_min = 16;
  std::size_t window_max = 1024;
  // Bytes after a window that the engine is given first; four times as many each time a call
  // needs more, up to margin_max, beyond which the pattern moves to the linear-time matcher.
  std::size_t margin = 32;
  std::size_t margin_max = 8 * 1024;
};

// The allowances shared by the patterns of one analysis: bytes handed to the engine, and the
// linear-time matcher's work.
struct SharedWork {
  WorkCounter engine;
  WorkCounter linear;
};

class PatternBudget {
 public:
  // `text_size`: the bytes of the analysed text; `shared`: the allowances of the analysis, which
  // must outlive the budget.
  PatternBudget(std::size_t text_size, SharedWork& shared, const BudgetLimits& limits = {})
      : limits_(limits),
        engine_(limits.engine_base + limits.engine_per_byte * static_cast<std::uint64_t>(text_size)),
        shared_(&shared) {}

  const BudgetLimits& limits() const { return limits_; }

  // The pattern went over the linear-time matcher's allowance and matches nothing more.
  bool stopped() const { return stopped_; }
  // The pattern's searches run on the linear-time matcher.
  bool on_linear() const { return on_linear_; }

  // The state the searches keep (budgeted_search.cpp).
  // Charges `bytes` handed to the engine to the pattern and to the analysis; false once either
  // allowance is spent.
  bool spend_engine(std::uint64_t bytes) { return engine_.spend(bytes) && shared_->engine.spend(bytes); }
  WorkCounter& linear_work() { return shared_->linear; }
  void move_to_linear() { on_linear_ = true; }
  void stop() { stopped_ = true; }

 private:
  BudgetLimits limits_;
  WorkCounter engine_;
  SharedWork* shared_;
  bool on_linear_ = false;
  bool stopped_ = false;
};

}  // namespace quillmark::regex
