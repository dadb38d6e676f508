#include "match/literal_automaton.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "match/trie_size.hpp"
#include "util/result.hpp"

// Construction:
//  - the literals are sorted, so that equal ones stand together and each literal shares with
//    the one before it the longest prefix it shares with any earlier one: the trie is then
//    built in one walk, a state per byte of that walk beyond the shared prefix;
//  - children are laid out per state in byte order (the walk meets them in that order);
//  - failure links and dictionary links (the nearest state on the failure chain at which a
//    literal ends) are computed breadth-first;
//  - while states x byte classes stays under kMaxDenseCells, the failure links are also folded
//    into a dense table, so that a scan is one lookup per byte, and the sparse form is dropped.
// A scan follows the automaton byte by byte; where the state has literals on its chain, it
// walks the chain through the dictionary links.

namespace quillmark::match {

namespace {

// 4 MiB of table: far more than the built-in lists and any ordinary configuration need.
constexpr std::size_t kMaxDenseCells = std::size_t{1} << 20;

constexpr std::array<unsigned char, 256> make_lower_table() {
  std::array<unsigned char, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i + 32 : i);
  return table;
}
// Texts shorter than this are scanned in one lane.
constexpr std::size_t kMinLaneBytes = 16 * 1024;

constexpr std::array<unsigned char, 256> LOWER = make_lower_table();

std::uint32_t checked(std::size_t n) {
  if (n >= 0x7FFFFFFFu) fatal("literal automaton: literals too large");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

LiteralAutomaton::LiteralAutomaton(const std::vector<std::string>& literals, std::size_t min_length) {
  std::vector<std::uint32_t> order;
  lengths_.reserve(literals.size());
  for (std::size_t i = 0; i < literals.size(); ++i) {
    lengths_.push_back(checked(literals[i].size()));
    if (!literals[i].empty() && literals[i].size() >= min_length) {
      order.push_back(checked(i));
      max_length_ = std::max<std::size_t>(max_length_, literals[i].size());
    }
  }
  indexed_ = order.size();
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return literals[a] < literals[b]; });

  // The trie, states numbered in the order of the walk; edges as (parent, byte, child).
  struct Edge {
    std::uint32_t parent;
    unsigned char byte;
    std::uint32_t child;
  };
  std::vector<Edge> edges;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;  // (state, literal)
  std::vector<std::uint32_t> path{0};                         // the states of the last literal
  std::string_view previous;
  std::uint32_t states = 1;
  for (const std::uint32_t index : order) {
    const std::string_view literal = literals[index];
    std::size_t shared = 0;
    while (shared < previous.size() && shared < literal.size() && previous[shared] == literal[shared]) ++shared;
    path.resize(shared + 1);
    for (std::size_t k = shared; k < literal.size(); ++k) {
      const std::uint32_t state = checked(states++);
      edges.push_back(Edge{path.back(), static_cast<unsigned char>(literal[k]), state});
      path.push_back(state);
    }
    ends.emplace_back(path.back(), index);
    previous = literal;
  }

  child_begin_.assign(states + 1, 0);
  for (const Edge& e : edges) ++child_begin_[e.parent + 1];
  std::partial_sum(child_begin_.begin(), child_begin_.end(), child_begin_.begin());
  child_byte_.resize(edges.size());
  child_target_.resize(edges.size());
  {
    std::vector<std::uint32_t> fill(child_begin_.begin(), child_begin_.end() - 1);
    for (const Edge& e : edges) {
      child_byte_[fill[e.parent]] = e.byte;
      child_target_[fill[e.parent]++] = e.child;
    }
  }
  edges = {};

  // The literals ending at each state; `ends` is already in state order.
  out_begin_.assign(states + 1, 0);
  for (const auto& [state, index] : ends) ++out_begin_[state + 1];
  std::partial_sum(out_begin_.begin(), out_begin_.end(), out_begin_.begin());
  out_index_.reserve(ends.size());
  for (const auto& [state, index] : ends) out_index_.push_back(index);

  // Failure and dictionary links, breadth first.
  for (std::uint32_t& next : root_next_) next = 0;
  for (std::uint32_t e = child_begin_[0]; e < child_begin_[1]; ++e) root_next_[child_byte_[e]] = child_target_[e];
  failure_.assign(states, 0);
  dictionary_.assign(states, NONE);
  std::vector<std::uint32_t> queue{0};
  queue.reserve(states);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    for (std::uint32_t e = child_begin_[s]; e < child_begin_[s + 1]; ++e) {
      const std::uint32_t t = child_target_[e];
      const std::uint32_t f = s == 0 ? 0 : sparse_step(failure_[s], child_byte_[e]);
      failure_[t] = f;
      dictionary_[t] = out_begin_[f] != out_begin_[f + 1] ? f : dictionary_[f];
      queue.push_back(t);
    }
  }
  build_dense_table(queue);
}

std::size_t LiteralAutomaton::planned_bytes(const std::vector<std::string>& literals, std::size_t min_length) {
  std::vector<std::string_view> indexed;
  bool seen[256] = {};
  std::size_t classes = 1;
  for (const std::string& literal : literals) {
    if (literal.empty() || literal.size() < min_length) continue;
    indexed.push_back(literal);
    for (const char c : literal) {
      if (!seen[static_cast<unsigned char>(c)]) {
        seen[static_cast<unsigned char>(c)] = true;
        ++classes;
      }
    }
  }
  const std::size_t keys = indexed.size();
  const std::size_t states = trie_states(std::move(indexed));
  // Per literal its length, per indexed one its place among the outputs; per state its
  // dictionary link and output range; then the dense table, or the sparse form it replaces
  // (children's offsets, bytes and targets, failure links).
  std::size_t bytes = sizeof(std::uint32_t) * (literals.size() + keys + states + (states + 1));
  if (classes <= 256 && states * classes <= kMaxDenseCells) {
    bytes += sizeof(std::uint32_t) * states * classes;
  } else {
    bytes += sizeof(std::uint32_t) * (states + 1) + (1 + sizeof(std::uint32_t)) * (states - 1) +
             sizeof(std::uint32_t) * states;
  }
  return bytes;
}

std::size_t LiteralAutomaton::bytes() const {
  return sizeof(std::uint32_t) * (lengths_.size() + out_index_.size() + dictionary_.size() + out_begin_.size() +
                                  dense_.size() + child_begin_.size() + child_target_.size() + failure_.size()) +
         child_byte_.size();
}

std::uint32_t LiteralAutomaton::child(std::uint32_t state, unsigned char byte) const {
  if (state == 0) return root_next_[byte] == 0 ? NONE : root_next_[byte];
  for (std::uint32_t e = child_begin_[state]; e < child_begin_[state + 1]; ++e) {
    if (child_byte_[e] == byte) return child_target_[e];
    if (child_byte_[e] > byte) break;
  }
  return NONE;
}

std::uint32_t LiteralAutomaton::sparse_step(std::uint32_t state, unsigned char byte) const {
  while (true) {
    const std::uint32_t next = child(state, byte);
    if (next != NONE) return next;
    if (state == 0) return 0;
    state = failure_[state];
  }
}

void LiteralAutomaton::build_dense_table(const std::vector<std::uint32_t>& breadth_first) {
  const std::size_t states = failure_.size();
  bool seen[256] = {};
  for (const unsigned char b : child_byte_) seen[b] = true;
  std::uint8_t class_of[256] = {};
  std::uint32_t classes = 1;  // class 0: the bytes of no literal, after which the state is the root
  for (int b = 0; b < 256; ++b) {
    if (seen[b]) class_of[b] = static_cast<std::uint8_t>(classes++);
  }
  if (classes > 256 || states * classes > kMaxDenseCells) return;
  class_count_ = classes;
  for (int b = 0; b < 256; ++b) byte_class_[b] = class_of[LOWER[b]];

  // Each state's row: its own children, and for every other class the row of its failure
  // state, which breadth-first order has filled before it (the root's row sends them home).
  dense_.assign(states * classes, 0);
  for (const std::uint32_t s : breadth_first) {
    std::uint32_t* row = dense_.data() + std::size_t{s} * classes;
    if (s != 0) {
      const std::uint32_t* fallback = dense_.data() + std::size_t{failure_[s]} * classes;
      std::copy(fallback, fallback + classes, row);
    }
    for (std::uint32_t e = child_begin_[s]; e < child_begin_[s + 1]; ++e) {
      const std::uint32_t t = child_target_[e];
      row[class_of[child_byte_[e]]] = t * classes | (first_output(t) != NONE ? OUTPUT_FLAG : 0);
    }
  }
  child_begin_ = {};
  child_byte_ = {};
  child_target_ = {};
  failure_ = {};
}

template <typename OnOutput>
void LiteralAutomaton::run(std::string_view text, OnOutput on_output) const {
  if (indexed_ == 0) return;
  if (class_count_ != 0) {
    run_dense(text, on_output);
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s = sparse_step(s, LOWER[bytes[i]]);
    if (first_output(s) != NONE && !on_output(s, i + 1)) return;
  }
}

template <typename OnOutput>
void LiteralAutomaton::run_dense(std::string_view text, OnOutput on_output) const {
  // Each lookup waits for the one before, so a long text is cut into kLanes stretches that
  // are scanned side by side, their lookups overlapping. A lane starts max_length_ - 1 bytes
  // before its stretch, without reporting: by the stretch's first byte its state is the one a
  // scan from the start of the text has there, since no literal is longer.
  constexpr std::size_t kLanes = 4;
  const std::uint32_t* table = dense_.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t warmup = max_length_ - 1;
  const bool lanes = n >= kMinLaneBytes && n / kLanes >= 4 * warmup;
  const std::size_t count = lanes ? kLanes : 1;
  std::array<std::size_t, kLanes + 1> bound{};  // lane k reports the ends in (bound[k], bound[k + 1]]
  std::array<std::size_t, kLanes> at{};        // the next byte of each lane
  std::array<std::uint32_t, kLanes> state{};
  for (std::size_t k = 0; k < count; ++k) {
    bound[k] = n / count * k;
    at[k] = k == 0 ? 0 : bound[k] - warmup;
  }
  bound[count] = n;
  // One byte of lane k; false when on_output asks to stop.
  auto step = [&](std::size_t k) {
    const std::uint32_t next = table[state[k] + byte_class_[bytes[at[k]]]];
    state[k] = next & ~OUTPUT_FLAG;
    const std::size_t end = ++at[k];
    return (next & OUTPUT_FLAG) == 0 || end <= bound[k] || on_output(state[k] / class_count_, end);
  };
  if (lanes) {
    std::size_t together = n;
    for (std::size_t k = 0; k < kLanes; ++k) together = std::min(together, bound[k + 1] - at[k]);
    for (std::size_t t = 0; t < together; ++t) {
#pragma GCC unroll 4
      for (std::size_t k = 0; k < kLanes; ++k) {
        if (!step(k)) return;
      }
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    while (at[k] < bound[k + 1]) {
      if (!step(k)) return;
    }
  }
}

void LiteralAutomaton::for_each_occurrence(std::string_view text,
                                           const std::function<bool(std::size_t, std::size_t)>& f) const {
  run(text, [&](std::uint32_t state, std::size_t end) {
    for (std::uint32_t s = first_output(state); s != NONE; s = dictionary_[s]) {
      for (std::uint32_t k = out_begin_[s]; k < out_begin_[s + 1]; ++k) {
        const std::uint32_t index = out_index_[k];
        if (!f(index, end - lengths_[index])) return false;
      }
    }
    return true;
  });
}

void LiteralAutomaton::mark_present(std::string_view text, std::vector<bool>& found) const {
  std::size_t remaining = indexed_;
  run(text, [&](std::uint32_t state, std::size_t) {
    // A state's literals are marked together, and with them every state on its chain, so the
    // walk stops at the first state already marked.
    for (std::uint32_t s = first_output(state); s != NONE && !found[out_index_[out_begin_[s]]]; s = dictionary_[s]) {
      for (std::uint32_t k = out_begin_[s]; k < out_begin_[s + 1]; ++k) found[out_index_[k]] = true;
      remaining -= out_begin_[s + 1] - out_begin_[s];
    }
    return remaining > 0;
  });
}

}  // namespace quillmark::match
