/*
 * Implements the YAML value tree: static constructors fill a variant whose alternative index
 * doubles as the Kind, and accessors read it back. A tag and its value are held in a heap Tagged
 * record reached through a unique_ptr, so copying and comparing need their own handling for that
 * kind.
 */
#include "yaml/value.hpp"

#include <cmath>

namespace quillmark::yaml {

struct Value::Tagged {
  std::string tag;
  Value inner;
};

// Defined here rather than in the header because unique_ptr<Tagged> needs Tagged to be a complete
// type wherever it is moved or destroyed.
Value::Value() = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Value Value::boolean(bool b) {
  Value v;
  v.payload_ = b;
  return v;
}

Value Value::uint(std::uint64_t n) {
  Value v;
  v.payload_ = n;
  return v;
}

Value Value::integer(std::int64_t n) {
  // Non-negative numbers become UInt, so integer(5) and uint(5) have the same kind and compare
  // equal; only negative numbers keep the Int kind.
  if (n >= 0) return uint(static_cast<std::uint64_t>(n));
  Value v;
  v.payload_ = n;
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.payload_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.payload_ = std::move(s);
  return v;
}

Value Value::sequence(std::vector<Value> items) {
  Value v;
  v.payload_ = std::move(items);
  return v;
}

Value Value::mapping(std::vector<Pair> pairs) {
  Value v;
  v.payload_ = std::move(pairs);
  return v;
}

Value Value::tagged(std::string tag, Value inner) {
  Value v;
  v.payload_ = std::make_unique<Tagged>(Tagged{std::move(tag), std::move(inner)});
  return v;
}

const std::string& Value::as_string() const {
  // On a tagged value this returns the tag text, not the inner string.
  if (kind() == Kind::Tagged) return std::get<std::unique_ptr<Tagged>>(payload_)->tag;
  return std::get<std::string>(payload_);
}

std::string& Value::as_string() {
  if (kind() == Kind::Tagged) return std::get<std::unique_ptr<Tagged>>(payload_)->tag;
  return std::get<std::string>(payload_);
}

const std::vector<Value>& Value::items() const {
  // Other kinds get a shared static empty list, so a read never throws here, unlike the non-const
  // overloads.
  static const std::vector<Value> none;
  const auto* items = std::get_if<std::vector<Value>>(&payload_);
  return items ? *items : none;
}

const std::vector<Value::Pair>& Value::pairs() const {
  static const std::vector<Pair> none;
  const auto* pairs = std::get_if<std::vector<Pair>>(&payload_);
  return pairs ? *pairs : none;
}

const Value& Value::inner() const { return std::get<std::unique_ptr<Tagged>>(payload_)->inner; }

Value& Value::inner() { return std::get<std::unique_ptr<Tagged>>(payload_)->inner; }

const Value& Value::untagged() const {
  const Value* v = this;
  while (v->kind() == Kind::Tagged) v = &v->inner();
  return *v;
}

Value& Value::untagged() {
  Value* v = this;
  while (v->kind() == Kind::Tagged) v = &v->inner();
  return *v;
}

Value::Value(const Value& other) {
  if (other.kind() == Kind::Tagged) {
    // unique_ptr cannot be copied, so the Tagged record is copied; its inner Value copies
    // recursively through this constructor.
    payload_ = std::make_unique<Tagged>(*std::get<std::unique_ptr<Tagged>>(other.payload_));
    return;
  }
  std::visit(
      [this](const auto& alternative) {
        using T = std::decay_t<decltype(alternative)>;
        // The branch is dropped at compile time for the unique_ptr alternative, which is handled
        // above, so the copy still compiles.
        if constexpr (!std::is_same_v<T, std::unique_ptr<Tagged>>) payload_ = alternative;
      },
      other.payload_);
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is made first, so if it throws, *this stays unchanged.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool Value::operator==(const Value& other) const {
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Float: {
      const double a = as_float();
      const double b = other.as_float();
      // NaN equals NaN here; -0.0 and 0.0 also compare equal.
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case Kind::Tagged:
      // Comparing the unique_ptrs themselves would compare addresses, so the tag and inner value
      // are compared instead.
      return tag() == other.tag() && inner() == other.inner();
    default:
      return payload_ == other.payload_;
  }
}

}  // namespace quillmark::yaml
