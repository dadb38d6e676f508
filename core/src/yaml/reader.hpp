// The YAML reading step: text -> one value tree, or an error text.
// Core-schema typing of plain scalars, standard tags choose the kind, other tags make tagged
// values; merge keys are not applied; aliases are copied with a bound on expansion.
// Refused: duplicate keys, nesting deeper than 128, more than MAX_VALUES values, no document,
// more than one document.
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "yaml/value.hpp"

namespace quillmark::yaml {

inline constexpr int MAX_DEPTH = 128;
// Values the text itself may hold (aliases have their own bound): above the entries the
// profiles may hold together, while what a value costs on the way to a configuration (its node,
// its tree value and its record field, some hundred bytes) stays within a few hundred MB.
inline constexpr std::size_t MAX_VALUES = 4'500'000;

// The error text names the problem and, where libyaml gives one, the line and column.
Result<Value, std::string> parse(std::string_view text);

}  // namespace quillmark::yaml
