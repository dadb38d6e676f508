#include "yaml/value.hpp"

#include <cmath>

namespace quillmark::yaml {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

Value Value::uint(std::uint64_t n) {
  Value v;
  v.kind_ = Kind::UInt;
  v.uint_ = n;
  return v;
}

Value Value::integer(std::int64_t n) {
  if (n >= 0) return uint(static_cast<std::uint64_t>(n));
  Value v;
  v.kind_ = Kind::Int;
  v.int_ = n;
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.kind_ = Kind::Float;
  v.float_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.string_ = std::move(s);
  return v;
}

Value Value::sequence(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Sequence;
  v.items_ = std::move(items);
  return v;
}

Value Value::mapping(std::vector<Pair> pairs) {
  Value v;
  v.kind_ = Kind::Mapping;
  v.pairs_ = std::move(pairs);
  return v;
}

Value Value::tagged(std::string tag, Value inner) {
  Value v;
  v.kind_ = Kind::Tagged;
  v.string_ = std::move(tag);
  v.inner_ = std::make_unique<Value>(std::move(inner));
  return v;
}

const Value& Value::untagged() const {
  const Value* v = this;
  while (v->kind_ == Kind::Tagged) v = v->inner_.get();
  return *v;
}

Value& Value::untagged() {
  Value* v = this;
  while (v->kind_ == Kind::Tagged) v = v->inner_.get();
  return *v;
}

Value::Value(const Value& other)
    : kind_(other.kind_),
      bool_(other.bool_),
      uint_(other.uint_),
      int_(other.int_),
      float_(other.float_),
      string_(other.string_),
      items_(other.items_),
      pairs_(other.pairs_),
      inner_(other.inner_ ? std::make_unique<Value>(*other.inner_) : nullptr) {}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool Value::operator==(const Value& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return bool_ == other.bool_;
    case Kind::UInt:
      return uint_ == other.uint_;
    case Kind::Int:
      return int_ == other.int_;
    case Kind::Float:
      return float_ == other.float_ || (std::isnan(float_) && std::isnan(other.float_));
    case Kind::String:
      return string_ == other.string_;
    case Kind::Sequence:
      return items_ == other.items_;
    case Kind::Mapping:
      return pairs_ == other.pairs_;
    case Kind::Tagged:
      return string_ == other.string_ && *inner_ == *other.inner_;
  }
  return false;
}

}  // namespace quillmark::yaml
