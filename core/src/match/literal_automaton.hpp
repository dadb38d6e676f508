// LiteralAutomaton: every occurrence of many literals in a text, overlapping ones included, in
// one pass (an Aho-Corasick automaton). The text's ASCII letters are folded to lower case and
// every byte must then equal the literal's, so a literal with an upper-case ASCII letter never
// occurs. Equal literals share one place in the automaton; it takes a few words per byte of
// the distinct literals, a dense transition table only while that table stays small.
// A pass costs the text's length plus what it reports: for_each_occurrence one step per
// occurrence, mark_present one step per distinct literal found.
// Thread safety: immutable after construction; scans may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::match {

class LiteralAutomaton {
 public:
  // Literals shorter than `min_length` (and empty ones) are left out: they never occur.
  LiteralAutomaton(const std::vector<std::string>& literals, std::size_t min_length);

  // Calls f(index, start) for every occurrence of every literal, `index` its place in the list
  // the automaton was built from; `f` returns false to stop. Occurrences come in no defined
  // order (a long text is scanned in several stretches at once).
  void for_each_occurrence(std::string_view text, const std::function<bool(std::size_t, std::size_t)>& f) const;

  // Sets found[index] for every literal that occurs in `text`. `found` has one entry per
  // literal of the list, false for every literal the automaton holds; the pass stops once all
  // of those are found.
  void mark_present(std::string_view text, std::vector<bool>& found) const;

  // Whether scans use the dense table (a small automaton) rather than the sparse form.
  bool dense() const { return class_count_ != 0; }

  // The bytes an automaton over `literals` holds, counted without building it: bytes() of the
  // automaton built from the same arguments.
  static std::size_t planned_bytes(const std::vector<std::string>& literals, std::size_t min_length);
  std::size_t bytes() const;

 private:
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  static constexpr std::uint32_t OUTPUT_FLAG = 0x80000000u;

  // The state after `state` reads `byte` (already folded), in the sparse form.
  std::uint32_t sparse_step(std::uint32_t state, unsigned char byte) const;
  // The child of `state` on `byte`, or NONE.
  std::uint32_t child(std::uint32_t state, unsigned char byte) const;
  // The first state with literals on the chain of `state` (itself, then its dictionary links).
  std::uint32_t first_output(std::uint32_t state) const {
    return out_begin_[state] != out_begin_[state + 1] ? state : dictionary_[state];
  }
  // Runs the automaton over `text`, calling on_output(state, end) at every byte after which
  // the state has literals on its chain; stops when on_output returns false.
  template <typename OnOutput>
  void run(std::string_view text, OnOutput on_output) const;
  template <typename OnOutput>
  void run_dense(std::string_view text, OnOutput on_output) const;

  // Fills the dense form from the sparse one (states in breadth-first order), when it is small
  // enough, and then drops the sparse form.
  void build_dense_table(const std::vector<std::uint32_t>& breadth_first);

  std::vector<std::uint32_t> lengths_;  // per literal of the list
  std::size_t indexed_ = 0;             // literals held, equal ones counted each
  std::size_t max_length_ = 0;          // the longest of them

  // Sparse form: children of each state as sorted bytes and targets, failure links.
  std::vector<std::uint32_t> child_begin_;
  std::vector<unsigned char> child_byte_;
  std::vector<std::uint32_t> child_target_;
  std::vector<std::uint32_t> failure_;
  std::uint32_t root_next_[256] = {};

  // Per state: the nearest state on its failure chain at which literals end (NONE if none),
  // and the literals that end at the state itself, out_index_[out_begin_[s], out_begin_[s+1]).
  std::vector<std::uint32_t> dictionary_;
  std::vector<std::uint32_t> out_begin_;
  std::vector<std::uint32_t> out_index_;

  // Dense form, when small enough: a state x byte-class table whose entries are the next state
  // times the class count, OUTPUT_FLAG set when that state has literals on its chain.
  std::vector<std::uint32_t> dense_;
  std::uint8_t byte_class_[256] = {};
  std::uint32_t class_count_ = 0;
};

}  // namespace quillmark::match
