// The size of a trie before it is built: the automata built from lists (PhraseMatcher,
// LiteralAutomaton) have one state for the root and one for every distinct non-empty prefix of
// their keys, so what one will hold can be counted, and refused, before it is paid for.
// Thread safety: a pure function.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::match {

// The states of the trie over `keys` (empty keys add none), each byte read through `map` (a
// trie over folded keys folds while it counts). The keys are sorted here: each then shares with
// the one before it the longest prefix it shares with any earlier one.
template <typename Map>
std::size_t trie_states(std::vector<std::string_view> keys, Map map) {
  const auto at = [&](std::string_view key, std::size_t i) { return map(static_cast<unsigned char>(key[i])); };
  std::sort(keys.begin(), keys.end(), [&](std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < limit; ++i) {
      if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
    }
    return a.size() < b.size();
  });
  std::size_t states = 1;
  std::string_view previous;
  for (const std::string_view key : keys) {
    const std::size_t limit = std::min(previous.size(), key.size());
    std::size_t shared = 0;
    while (shared < limit && at(previous, shared) == at(key, shared)) ++shared;
    states += key.size() - shared;
    previous = key;
  }
  return states;
}

inline std::size_t trie_states(std::vector<std::string_view> keys) {
  return trie_states(std::move(keys), [](unsigned char b) { return b; });
}

}  // namespace quillmark::match
