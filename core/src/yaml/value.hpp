// The YAML value tree: what the YAML reader produces and the configuration reader consumes.
// Kinds: null, boolean, non-negative integer (u64), negative integer (i64), float (f64),
// string, sequence, mapping (pairs in document order, keys of any kind) and tagged value.
// Thread safety: a plain value type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillmark::yaml {

class Value {
 public:
  // The order of the payload's alternatives below.
  enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Sequence, Mapping, Tagged };
  using Pair = std::pair<Value, Value>;

  Value();  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value uint(std::uint64_t n);
  static Value integer(std::int64_t n);  // negative integers; non-negative ones use uint()
  static Value floating(double d);
  static Value string(std::string s);
  static Value sequence(std::vector<Value> items);
  static Value mapping(std::vector<Pair> pairs);
  static Value tagged(std::string tag, Value inner);

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // Each reads the value of its kind.
  bool as_bool() const { return std::get<bool>(payload_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(payload_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(payload_); }
  double as_float() const { return std::get<double>(payload_); }
  // String kind: the text. Tagged kind: the tag text.
  const std::string& as_string() const;
  std::string& as_string();
  const std::string& tag() const { return as_string(); }
  // Sequence kind: the items; Mapping kind: the pairs. Other kinds have none.
  const std::vector<Value>& items() const;
  std::vector<Value>& items() { return std::get<std::vector<Value>>(payload_); }
  const std::vector<Pair>& pairs() const;
  std::vector<Pair>& pairs() { return std::get<std::vector<Pair>>(payload_); }
  // Tagged kind: the inner value.
  const Value& inner() const;
  Value& inner();

  // Removes tags again and again until the value is not tagged.
  const Value& untagged() const;
  Value& untagged();

  // Structural equality; floats compare by value (NaN equals NaN so duplicate keys are caught).
  bool operator==(const Value& other) const;

  Value(const Value& other);
  Value& operator=(const Value& other);
  Value(Value&&) noexcept;
  Value& operator=(Value&&) noexcept;
  ~Value();

 private:
  // A tag and the value it is put on, apart, so that a value of any kind stays small: a
  // configuration may hold millions of values.
  struct Tagged;

  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, std::vector<Value>,
               std::vector<Pair>, std::unique_ptr<Tagged>>
      payload_;
};

}  // namespace quillmark::yaml
