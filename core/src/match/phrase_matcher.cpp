#include "match/phrase_matcher.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "match/trie_size.hpp"
#include "util/result.hpp"

// The automaton is an Aho-Corasick trie compiled into a dense DFA:
//  - bytes are mapped to classes: each distinct byte of the phrases (ASCII letters folded to
//    lower case) gets a class of its own, every other byte shares class 0;
//  - transitions are a states x classes table with the failure links already resolved, so a
//    scan is one table lookup per byte;
//  - state ids are premultiplied by the class count, and a transition into a state at which a
//    phrase ends carries MATCH_FLAG, so the scan loop tests "a phrase ends here" with one bit
//    test. The scan restarts from the root after every match, so a flagged id is never used to
//    index the table.
// The output of a state is the longest phrase that is a suffix of the state's text: its own
// phrase when it ends one, else the output of its failure state. Reporting that and restarting
// from the root gives the standard, non-overlapping semantics.

namespace quillmark::match {

namespace {

constexpr std::uint32_t kNoPhrase = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kNoState = std::numeric_limits<std::uint32_t>::max();

unsigned char fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b; }

// The trie with its failure links resolved, before it is laid out as the scan's table.
struct Automaton {
  std::size_t classes = 1;
  std::vector<std::uint32_t> next;    // state * classes + class -> state
  std::vector<std::uint32_t> output;  // per state: phrase index or kNoPhrase

  std::size_t states() const { return output.size(); }
  std::uint32_t add_state() {
    next.resize(next.size() + classes, kNoState);
    output.push_back(kNoPhrase);
    return static_cast<std::uint32_t>(output.size() - 1);
  }
};

}  // namespace

PhraseMatcher::PhraseMatcher(const std::vector<std::string>& phrases) {
  phrase_lengths_.reserve(phrases.size());
  for (const std::string& p : phrases) {
    if (p.size() > std::numeric_limits<std::uint32_t>::max()) fatal("phrase matcher: phrase too long");
    phrase_lengths_.push_back(static_cast<std::uint32_t>(p.size()));
  }

  // Byte classes.
  bool seen[256] = {};
  for (const std::string& p : phrases) {
    for (const char c : p) seen[fold(static_cast<unsigned char>(c))] = true;
  }
  class_count_ = 1;
  for (int b = 0; b < 256; ++b) {
    if (seen[b]) byte_class_[b] = static_cast<std::uint8_t>(class_count_++);
  }
  // Folding leaves at most 230 distinct bytes, so a class always fits in one byte.
  for (int b = 'A'; b <= 'Z'; ++b) byte_class_[b] = byte_class_[b + 32];

  Automaton a;
  a.classes = class_count_;
  a.add_state();  // root

  // Trie. A phrase equal (up to ASCII case) to an earlier one keeps the earlier index.
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    const std::string& p = phrases[i];
    if (p.empty()) continue;  // an empty phrase never matches
    std::uint32_t s = 0;
    for (const char c : p) {
      const std::size_t slot = s * a.classes + byte_class_[static_cast<unsigned char>(c)];
      if (a.next[slot] == kNoState) {
        const std::uint32_t t = a.add_state();
        a.next[slot] = t;
      }
      s = a.next[slot];
    }
    if (a.output[s] == kNoPhrase) a.output[s] = static_cast<std::uint32_t>(i);
  }

  // Failure links in breadth-first order, folded into the transition table.
  std::vector<std::uint32_t> fail(a.states(), 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(a.states());
  for (std::size_t c = 0; c < a.classes; ++c) {
    std::uint32_t& t = a.next[c];
    if (t == kNoState) {
      t = 0;
    } else {
      fail[t] = 0;
      queue.push_back(t);
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    if (a.output[s] == kNoPhrase) a.output[s] = a.output[fail[s]];
    for (std::size_t c = 0; c < a.classes; ++c) {
      std::uint32_t& t = a.next[s * a.classes + c];
      const std::uint32_t via_fail = a.next[fail[s] * a.classes + c];
      if (t == kNoState) {
        t = via_fail;
      } else {
        fail[t] = via_fail;
        queue.push_back(t);
      }
    }
  }

  if (a.states() * class_count_ > MATCH_FLAG) fatal("phrase matcher: phrase list too large");
  const auto stride = static_cast<std::uint32_t>(class_count_);
  transitions_.assign(a.states() * class_count_, 0);
  output_ = a.output;
  for (std::size_t i = 0; i < transitions_.size(); ++i) {
    const std::uint32_t t = a.next[i];
    transitions_[i] = t * stride | (a.output[t] == kNoPhrase ? 0 : MATCH_FLAG);
    can_match_ = can_match_ || a.output[t] != kNoPhrase;
  }
}

std::size_t PhraseMatcher::planned_bytes(const std::vector<std::string>& phrases) {
  // The trie of the folded phrases, and the classes: one per distinct folded byte, plus one.
  bool seen[256] = {};
  std::size_t classes = 1;
  for (const std::string& p : phrases) {
    for (const char c : p) {
      const unsigned char b = fold(static_cast<unsigned char>(c));
      if (!seen[b]) {
        seen[b] = true;
        ++classes;
      }
    }
  }
  const std::size_t states = trie_states(std::vector<std::string_view>(phrases.begin(), phrases.end()),
                                          [](unsigned char b) { return fold(b); });
  return sizeof(std::uint32_t) * (states * classes + states + phrases.size());
}

std::size_t PhraseMatcher::bytes() const {
  return sizeof(std::uint32_t) * (transitions_.size() + output_.size() + phrase_lengths_.size());
}

void PhraseMatcher::for_each(std::string_view text, const std::function<bool(const PhraseMatch&)>& f) const {
  if (!can_match_) return;
  const std::uint32_t* next = transitions_.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    s = next[std::size_t{s} + byte_class_[bytes[i]]];
    if (s & MATCH_FLAG) {
      if (!f(match_at(s, i + 1))) return;
      s = 0;
    }
  }
}

template <std::size_t N>
void PhraseMatcher::scan_together(const PhraseMatcher* const* matchers, std::string_view text,
                                  std::vector<PhraseMatch>* out) {
  // The same loop as for_each, with one state per matcher. N is a constant so that the lanes
  // unroll and every state stays in a register.
  std::array<const std::uint32_t*, N> next;
  std::array<const std::uint8_t*, N> byte_class;
  std::array<std::uint32_t, N> state{};
  for (std::size_t k = 0; k < N; ++k) {
    next[k] = matchers[k]->transitions_.data();
    byte_class[k] = matchers[k]->byte_class_;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = bytes[i];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k) {
      state[k] = next[k][std::size_t{state[k]} + byte_class[k][b]];
      if (state[k] & MATCH_FLAG) [[unlikely]] {
        out[k].push_back(matchers[k]->match_at(state[k], i + 1));
        state[k] = 0;
      }
    }
  }
}

std::vector<std::vector<PhraseMatch>> PhraseMatcher::find_all_each(std::span<const PhraseMatcher* const> matchers,
                                                                   std::string_view text) {
  // Up to this many matchers share a pass; more take further passes.
  constexpr std::size_t kMaxTogether = 8;
  std::vector<std::vector<PhraseMatch>> out(matchers.size());
  for (std::size_t first = 0; first < matchers.size(); first += kMaxTogether) {
    const PhraseMatcher* const* group = matchers.data() + first;
    std::vector<PhraseMatch>* group_out = out.data() + first;
    switch (std::min(kMaxTogether, matchers.size() - first)) {
      case 1: scan_together<1>(group, text, group_out); break;
      case 2: scan_together<2>(group, text, group_out); break;
      case 3: scan_together<3>(group, text, group_out); break;
      case 4: scan_together<4>(group, text, group_out); break;
      case 5: scan_together<5>(group, text, group_out); break;
      case 6: scan_together<6>(group, text, group_out); break;
      case 7: scan_together<7>(group, text, group_out); break;
      default: scan_together<8>(group, text, group_out); break;
    }
  }
  return out;
}

std::vector<PhraseMatch> PhraseMatcher::find_all(std::string_view text) const {
  std::vector<PhraseMatch> out;
  for_each(text, [&](const PhraseMatch& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

}  // namespace quillmark::match
