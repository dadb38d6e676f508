// The YAML value tree: what the YAML reader produces and the configuration reader consumes.
// Kinds: null, boolean, non-negative integer (u64), negative integer (i64), float (f64),
// string, sequence, mapping (pairs in document order, keys of any kind) and tagged value.
// Thread safety: a plain value type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::yaml {

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Sequence, Mapping, Tagged };
  using Pair = std::pair<Value, Value>;

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value uint(std::uint64_t n);
  static Value integer(std::int64_t n);  // negative integers; non-negative ones use uint()
  static Value floating(double d);
  static Value string(std::string s);
  static Value sequence(std::vector<Value> items);
  static Value mapping(std::vector<Pair> pairs);
  static Value tagged(std::string tag, Value inner);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }

  bool as_bool() const { return bool_; }
  std::uint64_t as_uint() const { return uint_; }
  std::int64_t as_int() const { return int_; }
  double as_float() const { return float_; }
  // String kind: the text. Tagged kind: the tag text.
  const std::string& as_string() const { return string_; }
  const std::string& tag() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Pair>& pairs() const { return pairs_; }
  std::vector<Pair>& pairs() { return pairs_; }
  // Tagged kind: the inner value.
  const Value& inner() const { return *inner_; }
  Value& inner() { return *inner_; }

  // Removes tags again and again until the value is not tagged.
  const Value& untagged() const;
  Value& untagged();

  // Structural equality; floats compare by value (NaN equals NaN so duplicate keys are caught).
  bool operator==(const Value& other) const;

  Value(const Value& other);
  Value& operator=(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::uint64_t uint_ = 0;
  std::int64_t int_ = 0;
  double float_ = 0.0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Pair> pairs_;
  std::unique_ptr<Value> inner_;
};

}  // namespace quillmark::yaml
