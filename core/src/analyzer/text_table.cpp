/*
 * Interns texts with linear probing over a power-of-two slot array: intern grows first, so slot_of
 * always reaches either the matching id or an empty slot, then returns the stored id or appends
 * the bytes and records a new id there.
 */
#include "analyzer/text_table.hpp"

#include <functional>

#include "util/result.hpp"

namespace quillmark {

std::size_t TextTable::slot_of(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  // The mask wraps the probe back to slot 0; 64 slots give mask 63.
  for (std::size_t slot = std::hash<std::string_view>{}(text) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == EMPTY || (*this)[slots_[slot]] == text) return slot;
  }
}

void TextTable::grow() {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, EMPTY);
  for (TextId id = 0; id < spans_.size(); ++id) slots_[slot_of((*this)[id])] = id;
}

TextId TextTable::intern(std::string_view text) {
  // Grows before looking up so at least half the slots stay free after the insert: the first call
  // makes 64 slots, and the 33rd text doubles them to 128.
  if (2 * (spans_.size() + 1) > slots_.size()) grow();
  const std::size_t slot = slot_of(text);
  if (slots_[slot] != EMPTY) return slots_[slot];
  // The configuration's size keeps the texts far below these.
  if (spans_.size() >= EMPTY || bytes_.size() + text.size() > UINT32_MAX) fatal("text table: too many texts");
  const auto id = static_cast<TextId>(spans_.size());
  spans_.push_back(Span{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(text.size())});
  bytes_.append(text);
  slots_[slot] = id;
  return id;
}

std::optional<TextId> TextTable::find(std::string_view text) const {
  // A table that never interned has no slots, and probing it would index an empty vector.
  if (slots_.empty()) return std::nullopt;
  const TextId id = slots_[slot_of(text)];
  if (id == EMPTY) return std::nullopt;
  return id;
}

}  // namespace quillmark
