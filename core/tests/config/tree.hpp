// Short builders for YAML value trees, so reader tests can spell documents inline:
//   map({{"limits", map({{"em_dashes_per_paragraph", num(2)}})}})
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "yaml/value.hpp"

namespace quillmark::test_tree {

using yaml::Value;

inline Value null() { return Value::null(); }
inline Value boolean(bool b) { return Value::boolean(b); }
inline Value num(std::uint64_t n) { return Value::uint(n); }
inline Value neg(std::int64_t n) { return Value::integer(n); }
inline Value flt(double d) { return Value::floating(d); }
inline Value str(std::string s) { return Value::string(std::move(s)); }
inline Value tag(std::string t, Value inner) { return Value::tagged(std::move(t), std::move(inner)); }
inline Value seq(std::initializer_list<Value> items) { return Value::sequence(std::vector<Value>(items)); }

// A mapping whose keys are any values (for non-string and tagged keys).
inline Value map_of(std::initializer_list<Value::Pair> pairs) {
  return Value::mapping(std::vector<Value::Pair>(pairs));
}

// A mapping with string keys.
inline Value map(std::initializer_list<std::pair<std::string, Value>> pairs) {
  std::vector<Value::Pair> out;
  for (const auto& [key, value] : pairs) out.emplace_back(str(key), value);
  return Value::mapping(std::move(out));
}

// A document holding one record key with the given value: { record: value }.
inline Value doc(std::string key, Value value) { return map({{std::move(key), std::move(value)}}); }

// A document holding one key of one record: { record: { key: value } }.
inline Value doc(std::string record, std::string key, Value value) {
  return doc(std::move(record), doc(std::move(key), std::move(value)));
}

}  // namespace quillmark::test_tree
