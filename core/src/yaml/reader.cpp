// The YAML reading step on top of libyaml's event API.
//
// Events are folded into an intermediate graph of shared nodes first: an anchor keeps a
// pointer to its finished node and an alias reuses that pointer, so nothing is copied while
// reading and the cost of an alias is known up front (the size of the node it names). Every
// alias charges that size against a fixed budget, which makes "billion laughs" inputs fail
// after a bounded amount of work. Only the finished root is turned into a Value tree, where
// each alias becomes a real copy.

#include "yaml/reader.hpp"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillmark::yaml {
namespace {

// Bounds on what aliases may add to the tree: values copied, and bytes of string and tag text.
constexpr std::uint64_t MAX_ALIAS_NODES = 1'000'000;
constexpr std::uint64_t MAX_ALIAS_BYTES = std::uint64_t{64} << 20;
// Longest key text quoted in a duplicate-key message.
constexpr std::size_t KEY_DISPLAY_LIMIT = 60;

constexpr std::string_view CORE_TAG_PREFIX = "tag:yaml.org,2002:";
constexpr std::string_view NO_DOCUMENT = "end of input: the text holds no YAML document";

std::string position(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

std::string at(const yaml_mark_t& mark) { return " at " + position(mark.line, mark.column); }

// ---------------------------------------------------------------------------------------------
// Core-schema scalar resolution.

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool is_null_text(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_text(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// A text that matches the core schema's integer forms, and its value when it fits 64 bits.
struct IntText {
  bool matches = false;
  std::optional<Value> value;  // empty: the number does not fit 64 bits
  double approx = 0.0;         // the number as a float, for the overflow case
};

double digits_to_double(std::string_view digits, int base) {
  double d = 0.0;
  for (char c : digits) {
    int v = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    d = d * base + v;
  }
  return d;
}

IntText unsigned_digits(std::string_view digits, int base) {
  IntText out;
  out.matches = true;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    out.value = Value::uint(n);
  } else {
    out.approx = digits_to_double(digits, base);
  }
  return out;
}

IntText int_text(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_hex_digit)) {
    return unsigned_digits(s.substr(2), 16);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_of(s.substr(2), is_octal_digit)) {
    return unsigned_digits(s.substr(2), 8);
  }
  bool negative = !s.empty() && s[0] == '-';
  std::string_view digits = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? s.substr(1) : s;
  if (digits.empty() || !all_of(digits, is_digit)) return {};
  IntText out = unsigned_digits(digits, 10);
  if (!negative) return out;
  out.approx = -out.approx;
  if (out.value) {
    std::uint64_t magnitude = out.value->as_uint();
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;  // |INT64_MIN|
    if (magnitude == 0) {
      out.value = Value::uint(0);
    } else if (magnitude <= min_magnitude) {
      out.value = Value::integer(-static_cast<std::int64_t>(magnitude - 1) - 1);
    } else {
      out.approx = -static_cast<double>(magnitude);
      out.value.reset();
    }
  }
  return out;
}

// Whether a float text outside the double range overflows (true) or underflows (false):
// the decimal exponent of its first significant digit decides.
bool float_text_overflows(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::int64_t int_digits = 0;
  std::int64_t lead = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  for (; i < s.size() && is_digit(s[i]); ++i, ++int_digits) {
    if (!found && s[i] != '0') {
      found = true;
      lead = -int_digits;  // corrected below once the integer length is known
    }
  }
  if (found) lead += int_digits - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (std::int64_t k = 1; i < s.size() && is_digit(s[i]); ++i, ++k) {
      if (!found && s[i] != '0') {
        found = true;
        lead = -k;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return found && lead + exponent >= 0;
}

// Core schema floats: [-+]? ( . [0-9]+ | [0-9]+ ( . [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?,
// [-+]? .inf and .nan, each special in three spellings.
std::optional<double> float_text(std::string_view s) {
  std::string_view unsigned_part = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? s.substr(1) : s;
  bool negative = !s.empty() && s[0] == '-';
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();

  std::size_t i = 0;
  const std::string_view u = unsigned_part;
  std::size_t int_digits = 0;
  while (i < u.size() && is_digit(u[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool dot = i < u.size() && u[i] == '.';
  if (dot) {
    ++i;
    while (i < u.size() && is_digit(u[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    ++i;
    if (i < u.size() && (u[i] == '-' || u[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < u.size() && is_digit(u[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != u.size()) return std::nullopt;

  double d = 0.0;
  auto [ptr, ec] = std::from_chars(u.data(), u.data() + u.size(), d, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    d = float_text_overflows(u) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != u.data() + u.size()) {
    return std::nullopt;
  }
  return negative ? -d : d;
}

// A plain, untagged scalar: null, boolean, integer, float, else string.
Value resolve_plain(std::string_view s) {
  if (is_null_text(s)) return Value::null();
  if (auto b = bool_text(s)) return Value::boolean(*b);
  IntText i = int_text(s);
  if (i.matches) return i.value ? std::move(*i.value) : Value::floating(i.approx);
  if (auto f = float_text(s)) return Value::floating(*f);
  return Value::string(std::string(s));
}

// ---------------------------------------------------------------------------------------------
// The intermediate node graph.

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
  enum class Shape : std::uint8_t { Scalar, Sequence, Mapping };
  Shape shape = Shape::Scalar;
  Value scalar;                   // Scalar: the resolved value (never tagged)
  std::string tag;                // a kept tag; empty when the node has none
  std::vector<NodePtr> children;  // Sequence: items; Mapping: key, value, key, value, ...
  std::uint64_t size = 1;         // values the node turns into, aliases counted as copies
  std::uint64_t bytes = 0;        // bytes of string and tag text, likewise
  int height = 0;                 // levels of sequences and mappings in it
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t hash_text(std::string_view s) { return std::hash<std::string_view>{}(s); }

// Consistent with Value::operator== on the value each node turns into.
std::uint64_t scalar_hash(const Value& v) {
  std::uint64_t h = static_cast<std::uint64_t>(v.kind());
  switch (v.kind()) {
    case Value::Kind::Null:
      return h;
    case Value::Kind::Bool:
      return mix(h, v.as_bool() ? 1 : 0);
    case Value::Kind::UInt:
      return mix(h, v.as_uint());
    case Value::Kind::Int:
      return mix(h, static_cast<std::uint64_t>(v.as_int()));
    case Value::Kind::Float: {
      double d = v.as_float();
      if (std::isnan(d)) return mix(h, 1);
      if (d == 0.0) return mix(h, 0);  // 0.0 and -0.0 are equal
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return mix(h, bits);
    }
    case Value::Kind::String:
      return mix(h, hash_text(v.as_string()));
    default:
      return h;  // scalar nodes hold no other kinds
  }
}

std::uint64_t node_hash(const Node& n) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(n.shape), hash_text(n.tag));
  if (n.shape == Node::Shape::Scalar) return mix(h, scalar_hash(n.scalar));
  h = mix(h, n.children.size());
  for (const NodePtr& c : n.children) h = mix(h, node_hash(*c));
  return h;
}

bool node_equal(const Node& a, const Node& b) {
  if (&a == &b) return true;
  if (a.shape != b.shape || a.tag != b.tag) return false;
  if (a.shape == Node::Shape::Scalar) return a.scalar == b.scalar;
  if (a.children.size() != b.children.size()) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!node_equal(*a.children[i], *b.children[i])) return false;
  }
  return true;
}

Value to_value(const Node& n) {
  Value base;
  switch (n.shape) {
    case Node::Shape::Scalar:
      base = n.scalar;
      break;
    case Node::Shape::Sequence: {
      std::vector<Value> items;
      items.reserve(n.children.size());
      for (const NodePtr& c : n.children) items.push_back(to_value(*c));
      base = Value::sequence(std::move(items));
      break;
    }
    case Node::Shape::Mapping: {
      std::vector<Value::Pair> pairs;
      pairs.reserve(n.children.size() / 2);
      for (std::size_t i = 0; i + 1 < n.children.size(); i += 2) {
        pairs.emplace_back(to_value(*n.children[i]), to_value(*n.children[i + 1]));
      }
      base = Value::mapping(std::move(pairs));
      break;
    }
  }
  if (n.tag.empty()) return base;
  return Value::tagged(n.tag, std::move(base));
}

// Key text for a duplicate-key message: control characters blanked, long texts shortened on
// a character boundary.
std::string key_display(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (out.size() >= KEY_DISPLAY_LIMIT && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      out += "...";
      return out;
    }
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The event-driven builder.

// A sequence or mapping whose end event has not come yet.
struct Frame {
  Node::Shape shape;
  std::string tag;
  std::string anchor;
  yaml_mark_t mark{};  // where the collection starts
  std::vector<NodePtr> children;
  std::uint64_t size;
  std::uint64_t bytes;
  int child_height = 0;
  // Mapping only: the key waiting for its value, and the keys seen so far by hash.
  bool has_key = false;
  std::unordered_multimap<std::uint64_t, std::size_t> key_index;
};

class EventHolder {
 public:
  EventHolder() = default;
  EventHolder(const EventHolder&) = delete;
  EventHolder& operator=(const EventHolder&) = delete;
  ~EventHolder() {
    if (live_) yaml_event_delete(&event_);
  }
  yaml_event_t* slot() {
    if (live_) yaml_event_delete(&event_);
    live_ = false;
    return &event_;
  }
  void set_live() { live_ = true; }
  const yaml_event_t& get() const { return event_; }

 private:
  yaml_event_t event_{};
  bool live_ = false;
};

using Status = quillmark::Status<std::string>;

class Builder {
 public:
  explicit Builder(std::string_view text) : text_(text) {
    if (!yaml_parser_initialize(&parser_)) fatal("libyaml parser initialisation failed");
    static const unsigned char empty[1] = {0};
    const auto* input = text.empty() ? empty : reinterpret_cast<const unsigned char*>(text.data());
    yaml_parser_set_input_string(&parser_, input, text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder() { yaml_parser_delete(&parser_); }

  Result<Value, std::string> run();

 private:
  Status on_event(const yaml_event_t& ev);
  Status on_scalar(const yaml_event_t& ev);
  Status on_alias(const yaml_event_t& ev);
  Status on_collection_start(const yaml_event_t& ev, Node::Shape shape);
  Status on_collection_end(const yaml_event_t& ev);
  Status attach(NodePtr node, const yaml_mark_t& mark, std::string_view display);
  Status check_new_key(Frame& frame, const NodePtr& key, const yaml_mark_t& mark, std::string_view display);
  std::string parser_error() const;

  std::string_view text_;
  yaml_parser_t parser_{};
  std::vector<Frame> stack_;
  std::unordered_map<std::string, NodePtr> anchors_;
  std::uint64_t alias_nodes_ = 0;
  std::uint64_t alias_bytes_ = 0;
  int documents_ = 0;
  bool done_ = false;
  NodePtr root_;
};

Result<Value, std::string> Builder::run() {
  EventHolder holder;
  while (!done_) {
    if (!yaml_parser_parse(&parser_, holder.slot())) return make_error(parser_error());
    holder.set_live();
    Status s = on_event(holder.get());
    if (!s) return make_error(std::move(s.error()));
  }
  if (documents_ == 0) return make_error(std::string(NO_DOCUMENT));
  if (!root_) fatal("YAML document finished without a root node");
  return to_value(*root_);
}

Status Builder::on_event(const yaml_event_t& ev) {
  switch (ev.type) {
    case YAML_STREAM_START_EVENT:
    case YAML_DOCUMENT_END_EVENT:
    case YAML_NO_EVENT:
      return {};
    case YAML_STREAM_END_EVENT:
      done_ = true;
      return {};
    case YAML_DOCUMENT_START_EVENT:
      if (++documents_ > 1) {
        return make_error("more than one document in the stream (the second starts" + at(ev.start_mark) + ")");
      }
      return {};
    case YAML_ALIAS_EVENT:
      return on_alias(ev);
    case YAML_SCALAR_EVENT:
      return on_scalar(ev);
    case YAML_SEQUENCE_START_EVENT:
      return on_collection_start(ev, Node::Shape::Sequence);
    case YAML_MAPPING_START_EVENT:
      return on_collection_start(ev, Node::Shape::Mapping);
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      return on_collection_end(ev);
  }
  return {};
}

// The value of a scalar with one of the core schema's tags, or an error.
Result<Value, std::string> resolve_core_tagged(std::string_view name, std::string_view text,
                                               const yaml_mark_t& mark) {
  auto fail = [&](const std::string& what) -> Result<Value, std::string> {
    return make_error("`" + key_display(text) + "` is not " + what + " (tag !!" + std::string(name) + ")" + at(mark));
  };
  if (name == "str") return Value::string(std::string(text));
  if (name == "null") return is_null_text(text) ? Result<Value, std::string>(Value::null()) : fail("null");
  if (name == "bool") {
    if (auto b = bool_text(text)) return Value::boolean(*b);
    return fail("a boolean");
  }
  if (name == "int") {
    IntText i = int_text(text);
    if (!i.matches) return fail("an integer");
    if (!i.value) return fail("an integer that fits in 64 bits");
    return std::move(*i.value);
  }
  if (name == "float") {
    IntText i = int_text(text);
    if (i.matches) return Value::floating(i.value ? (i.value->kind() == Value::Kind::UInt
                                                         ? static_cast<double>(i.value->as_uint())
                                                         : static_cast<double>(i.value->as_int()))
                                                  : i.approx);
    if (auto f = float_text(text)) return Value::floating(*f);
    return fail("a float");
  }
  return make_error("tag !!" + std::string(name) + " cannot be used on a scalar" + at(mark));
}

bool is_kind_tag(std::string_view name) {
  return name == "str" || name == "null" || name == "bool" || name == "int" || name == "float" ||
         name == "seq" || name == "map";
}

Status Builder::on_scalar(const yaml_event_t& ev) {
  const auto& sc = ev.data.scalar;
  std::string_view text(reinterpret_cast<const char*>(sc.value), sc.length);
  std::string_view tag = sc.tag ? std::string_view(reinterpret_cast<const char*>(sc.tag)) : std::string_view();
  const bool plain = sc.style == YAML_PLAIN_SCALAR_STYLE;

  auto node = std::make_shared<Node>();
  if (tag.empty()) {
    node->scalar = plain ? resolve_plain(text) : Value::string(std::string(text));
  } else if (tag == "!") {
    node->scalar = Value::string(std::string(text));
  } else if (tag.substr(0, CORE_TAG_PREFIX.size()) == CORE_TAG_PREFIX &&
             is_kind_tag(tag.substr(CORE_TAG_PREFIX.size()))) {
    auto resolved = resolve_core_tagged(tag.substr(CORE_TAG_PREFIX.size()), text, ev.start_mark);
    if (!resolved) return make_error(std::move(resolved.error()));
    node->scalar = std::move(resolved.value());
  } else {
    node->tag = std::string(tag);
    node->scalar = plain ? resolve_plain(text) : Value::string(std::string(text));
  }
  node->size = node->tag.empty() ? 1 : 2;
  node->bytes = node->tag.size() + (node->scalar.kind() == Value::Kind::String ? text.size() : 0);
  if (sc.anchor) anchors_[reinterpret_cast<const char*>(sc.anchor)] = node;
  return attach(std::move(node), ev.start_mark, text);
}

Status Builder::on_alias(const yaml_event_t& ev) {
  std::string name(reinterpret_cast<const char*>(ev.data.alias.anchor));
  for (const Frame& f : stack_) {
    if (f.anchor == name) {
      return make_error("alias `*" + name + "` refers to a node that contains it" + at(ev.start_mark));
    }
  }
  auto it = anchors_.find(name);
  if (it == anchors_.end()) return make_error("unknown alias `*" + name + "`" + at(ev.start_mark));
  const NodePtr& node = it->second;
  if (static_cast<std::uint64_t>(stack_.size()) + node->height > static_cast<std::uint64_t>(MAX_DEPTH)) {
    return make_error("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels through alias `*" + name + "`" +
                      at(ev.start_mark));
  }
  alias_nodes_ += node->size;
  alias_bytes_ += node->bytes;
  if (alias_nodes_ > MAX_ALIAS_NODES) {
    return make_error("alias expansion exceeds the limit of " + std::to_string(MAX_ALIAS_NODES) + " nodes" +
                      at(ev.start_mark));
  }
  if (alias_bytes_ > MAX_ALIAS_BYTES) {
    return make_error("alias expansion exceeds the limit of " + std::to_string(MAX_ALIAS_BYTES) +
                      " bytes of text" + at(ev.start_mark));
  }
  const std::string display = "*" + name;
  return attach(node, ev.start_mark, display);
}

Status Builder::on_collection_start(const yaml_event_t& ev, Node::Shape shape) {
  const bool seq = shape == Node::Shape::Sequence;
  const yaml_char_t* raw_tag = seq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag;
  const yaml_char_t* raw_anchor = seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor;
  std::string_view tag = raw_tag ? std::string_view(reinterpret_cast<const char*>(raw_tag)) : std::string_view();

  if (stack_.size() >= static_cast<std::size_t>(MAX_DEPTH)) {
    return make_error("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels" + at(ev.start_mark));
  }
  std::string kept_tag;
  if (tag.substr(0, CORE_TAG_PREFIX.size()) == CORE_TAG_PREFIX && is_kind_tag(tag.substr(CORE_TAG_PREFIX.size()))) {
    std::string_view name = tag.substr(CORE_TAG_PREFIX.size());
    if (name != (seq ? "seq" : "map")) {
      return make_error("tag !!" + std::string(name) + " cannot be used on a " + (seq ? "sequence" : "mapping") +
                        at(ev.start_mark));
    }
  } else if (!tag.empty() && tag != "!") {
    kept_tag = std::string(tag);
  }
  Frame f;
  f.shape = shape;
  f.size = kept_tag.empty() ? 1 : 2;
  f.bytes = kept_tag.size();
  f.tag = std::move(kept_tag);
  if (raw_anchor) f.anchor = reinterpret_cast<const char*>(raw_anchor);
  f.mark = ev.start_mark;
  stack_.push_back(std::move(f));
  return {};
}

Status Builder::on_collection_end(const yaml_event_t&) {
  if (stack_.empty()) fatal("YAML collection end without a start");
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  if (f.has_key) fatal("YAML mapping ended between a key and its value");
  auto node = std::make_shared<Node>();
  node->shape = f.shape;
  node->tag = std::move(f.tag);
  node->children = std::move(f.children);
  node->size = f.size;
  node->bytes = f.bytes;
  node->height = f.child_height + 1;
  if (!f.anchor.empty()) anchors_[f.anchor] = node;
  return attach(std::move(node), f.mark, std::string_view());
}

// `display` is the key's source text for messages: a scalar's text, an alias's "*name", or
// empty for a collection.
Status Builder::attach(NodePtr node, const yaml_mark_t& mark, std::string_view display) {
  if (stack_.empty()) {
    root_ = std::move(node);
    return {};
  }
  Frame& f = stack_.back();
  if (f.shape == Node::Shape::Mapping) {
    if (!f.has_key) {
      Status s = check_new_key(f, node, mark, display);
      if (!s) return s;
    }
    f.has_key = !f.has_key;
  }
  f.size += node->size;
  f.bytes += node->bytes;
  f.child_height = std::max(f.child_height, node->height);
  f.children.push_back(std::move(node));
  return {};
}

Status Builder::check_new_key(Frame& frame, const NodePtr& key, const yaml_mark_t& mark,
                              std::string_view display) {
  const std::uint64_t h = node_hash(*key);
  auto [first, last] = frame.key_index.equal_range(h);
  for (auto it = first; it != last; ++it) {
    if (node_equal(*frame.children[it->second], *key)) {
      std::string name = display.empty() ? "" : " `" + key_display(display) + "`";
      return make_error("duplicate key" + name + " in a mapping" + at(mark));
    }
  }
  frame.key_index.emplace(h, frame.children.size());
  return {};
}

// Line and column of a byte offset, counted the way libyaml counts them (0-based, columns in
// characters), for reader errors that come with an offset only.
yaml_mark_t mark_of_offset(std::string_view text, std::size_t offset) {
  yaml_mark_t m{};
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++m.line;
      m.column = 0;
    } else if ((c & 0xC0) != 0x80) {
      ++m.column;
    }
  }
  m.index = offset;
  return m;
}

std::string Builder::parser_error() const {
  std::string msg = parser_.problem ? parser_.problem : "unknown YAML error";
  switch (parser_.error) {
    case YAML_MEMORY_ERROR:
      return "out of memory while reading YAML";
    case YAML_READER_ERROR: {
      if (parser_.problem_value >= 0) {
        char buf[32];
        const bool octet = std::strstr(msg.c_str(), "octet") != nullptr;
        std::snprintf(buf, sizeof buf, octet ? " (byte 0x%02X)" : " (U+%04X)",
                      static_cast<unsigned>(parser_.problem_value));
        msg += buf;
      }
      return "invalid text: " + msg + at(mark_of_offset(text_, parser_.problem_offset));
    }
    default:
      break;
  }
  msg += at(parser_.problem_mark);
  if (parser_.context) msg += ", " + std::string(parser_.context) + at(parser_.context_mark);
  return msg;
}

// Whether the text holds nothing but a byte order mark, white space and comments.
bool holds_no_content(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_comment = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      in_comment = false;
    } else if (!in_comment) {
      if (c == '#') {
        in_comment = true;
      } else if (c != ' ' && c != '\t') {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

Result<Value, std::string> parse(std::string_view text) {
  // libyaml refuses some of these (a tab that starts a line) with a tokenizer message; the
  // plain statement of what is wrong is clearer.
  if (holds_no_content(text)) return make_error(std::string(NO_DOCUMENT));
  Builder builder(text);
  return builder.run();
}

}  // namespace quillmark::yaml
