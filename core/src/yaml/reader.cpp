// The YAML reading step on top of libyaml's event API.
//
// Events are folded into an intermediate graph of nodes first: an anchor names its finished
// node and an alias refers to that node again, so nothing is copied while reading and the
// cost of an alias is known up front (the size of the node it names). Every alias charges
// that size against a fixed budget, which makes "billion laughs" inputs fail after a bounded
// amount of work. Only the finished root is turned into a Value tree, where each alias becomes
// a real copy. Nesting depth is checked on the tree as it will be, aliases included, so no
// later recursive walk over the tree goes deeper than MAX_DEPTH.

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

#include "text/utf8.hpp"

namespace quillmark::yaml {
namespace {

// Bounds on what aliases may add to the tree: values copied, and bytes of string and tag text.
constexpr std::uint64_t MAX_ALIAS_NODES = 1'000'000;
constexpr std::uint64_t MAX_ALIAS_BYTES = std::uint64_t{64} << 20;
// Longest key text quoted in a duplicate-key message.
constexpr std::size_t KEY_DISPLAY_LIMIT = 60;

constexpr std::string_view CORE_TAG_PREFIX = "tag:yaml.org,2002:";
constexpr std::string_view NO_DOCUMENT = "end of input: the text holds no YAML document";

// libyaml's marks count from 0; messages count from 1.
std::string at(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// ---------------------------------------------------------------------------------------------
// Core-schema scalar resolution.

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <typename Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool is_null_text(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> bool_text(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// A resolved scalar: its kind and, for the kinds other than string, its value. A string's text
// stays apart (the event's text, then the builder's text store).
struct Scalar {
  Value::Kind kind = Value::Kind::Null;  // Null, Bool, UInt, Int, Float or String
  std::uint64_t bits = 0;                // Bool: 0 or 1; UInt; Int in two's complement; Float's bits
};

Scalar bool_scalar(bool b) { return {Value::Kind::Bool, b ? 1u : 0u}; }
Scalar uint_scalar(std::uint64_t n) { return {Value::Kind::UInt, n}; }
Scalar negative_scalar(std::int64_t n) { return {Value::Kind::Int, static_cast<std::uint64_t>(n)}; }
Scalar string_scalar() { return {Value::Kind::String, 0}; }
Scalar float_scalar(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return {Value::Kind::Float, bits};
}
double scalar_float(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A text that matches the core schema's integer forms, and its value when it fits 64 bits.
struct IntText {
  bool matches = false;
  std::optional<Scalar> value;  // empty: the number does not fit 64 bits
  double approx = 0.0;          // the number as a float, for the overflow case
};

// The nearest double to a digit string too long for 64 bits. Decimal text goes through the
// correctly rounded library parse; hex and octal take their leading 64 bits, with the lowest
// bit set when anything non-zero follows, so one conversion rounds as the whole number would.
double overflowing_digits_to_double(std::string_view digits, int base) {
  if (base == 10) {
    double d = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return d;
  }
  const int bits_per_digit = base == 16 ? 4 : 3;
  std::uint64_t top = 0;  // the leading significant bits, at most 64 of them
  int top_bits = 0;
  std::uint64_t dropped = 0;  // bits below `top`
  bool sticky = false;
  for (char c : digits) {
    const auto v = static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    for (int b = bits_per_digit - 1; b >= 0; --b) {
      const unsigned bit = (v >> b) & 1u;
      if (top_bits == 0 && bit == 0) continue;  // leading zeros
      if (top_bits < 64) {
        top = (top << 1) | bit;
        ++top_bits;
      } else {
        sticky = sticky || bit != 0;
        if (dropped < 4096) ++dropped;  // past 2^1024 the result is infinite anyway
      }
    }
  }
  if (sticky) top |= 1;
  return std::ldexp(static_cast<double>(top), static_cast<int>(dropped));
}

IntText unsigned_digits(std::string_view digits, int base) {
  IntText out;
  out.matches = true;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    out.value = uint_scalar(n);
  } else {
    out.approx = overflowing_digits_to_double(digits, base);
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
    const std::uint64_t magnitude = out.value->bits;
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;  // |INT64_MIN|
    if (magnitude == 0) {
      out.value = uint_scalar(0);
    } else if (magnitude <= min_magnitude) {
      out.value = negative_scalar(-static_cast<std::int64_t>(magnitude - 1) - 1);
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
Scalar resolve_plain(std::string_view s) {
  if (is_null_text(s)) return {};
  if (auto b = bool_text(s)) return bool_scalar(*b);
  IntText i = int_text(s);
  if (i.matches) return i.value ? *i.value : float_scalar(i.approx);
  if (auto f = float_text(s)) return float_scalar(*f);
  return string_scalar();
}

bool is_kind_tag(std::string_view name) {
  return name == "str" || name == "null" || name == "bool" || name == "int" || name == "float" || name == "seq" ||
         name == "map";
}

// Key text for messages: control characters blanked, long texts shortened on a character
// boundary.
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

// The value of a scalar with one of the core schema's kind tags (its name after "!!").
Result<Scalar, std::string> resolve_core_tagged(std::string_view name, std::string_view text, const yaml_mark_t& mark) {
  auto fail = [&](const std::string& what) -> Result<Scalar, std::string> {
    return make_error("`" + key_display(text) + "` is not " + what + " (tag !!" + std::string(name) + ")" + at(mark));
  };
  if (name == "str") return string_scalar();
  if (name == "null") return is_null_text(text) ? Result<Scalar, std::string>(Scalar{}) : fail("null");
  if (name == "bool") {
    if (auto b = bool_text(text)) return bool_scalar(*b);
    return fail("a boolean");
  }
  if (name == "int") {
    IntText i = int_text(text);
    if (!i.matches) return fail("an integer");
    if (!i.value) return fail("an integer that fits in 64 bits");
    return *i.value;
  }
  if (name == "float") {
    IntText i = int_text(text);
    if (i.matches) {
      if (!i.value) return float_scalar(i.approx);
      const bool negative = i.value->kind == Value::Kind::Int;
      return float_scalar(negative ? static_cast<double>(static_cast<std::int64_t>(i.value->bits))
                                   : static_cast<double>(i.value->bits));
    }
    if (auto f = float_text(text)) return float_scalar(*f);
    return fail("a float");
  }
  return make_error("tag !!" + std::string(name) + " cannot be used on a scalar" + at(mark));
}

// ---------------------------------------------------------------------------------------------
// The node graph: every node lives in one array and is named by its index; an alias adds the
// index of its anchored node once more. Texts and child lists live in shared stores, so a
// node costs no allocation of its own.

using NodeId = std::uint32_t;

// A node is 32 bytes: a document may hold millions.
struct Node {
  Value::Kind kind = Value::Kind::Null;  // a scalar kind, Sequence or Mapping
  std::uint16_t height = 0;              // levels of sequences and mappings in the node
  std::uint32_t tag = 0;                 // index into the tag store; 0: no tag
  // The other scalars' payload, as in Scalar. A string's text, or a collection's children: the
  // offset in its store (low half) and the length (high half).
  std::uint64_t bits = 0;
  std::uint64_t size = 1;                // values the node turns into, aliases counted as copies
  std::uint64_t bytes = 0;               // bytes of string and tag text, likewise

  std::size_t first() const { return static_cast<std::uint32_t>(bits); }
  std::size_t count() const { return static_cast<std::size_t>(bits >> 32); }
  void set_range(std::size_t first, std::size_t count) {
    bits = static_cast<std::uint64_t>(first) | static_cast<std::uint64_t>(count) << 32;
  }
};

// The stores that ranges index stay below this many entries (strings: bytes).
constexpr std::size_t MAX_STORE = std::numeric_limits<std::uint32_t>::max();

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// A sequence or mapping whose end event has not come yet. Its children so far are the entries
// of the builder's pending list from `start` on.
struct Frame {
  Value::Kind kind = Value::Kind::Sequence;
  std::uint32_t tag = 0;
  std::string anchor;
  std::uint64_t anchor_serial = 0;  // the anchor's definition, see Builder::Anchor
  yaml_mark_t mark{};               // where the collection starts
  std::size_t start = 0;
  std::uint64_t size = 1;
  std::uint64_t bytes = 0;
  std::uint16_t child_height = 0;
  // Mapping only: whether a key waits for its value, and the hashes of the keys so far
  // (from `key_start` in the builder's key-hash list), indexed once the mapping grows large.
  bool has_key = false;
  std::size_t key_start = 0;
  std::unique_ptr<std::unordered_multimap<std::uint64_t, NodeId>> key_index;
};

// Mappings with more keys than this look duplicates up in a hash index instead of a scan.
constexpr std::size_t KEY_SCAN_LIMIT = 16;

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

std::string_view text_of(const yaml_char_t* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

class Builder {
 public:
  explicit Builder(std::string_view text) : text_(text) {
    ready_ = yaml_parser_initialize(&parser_) != 0;  // fails only when memory runs out
    if (!ready_) return;
    static const unsigned char empty[1] = {0};
    const auto* input = text.empty() ? empty : reinterpret_cast<const unsigned char*>(text.data());
    yaml_parser_set_input_string(&parser_, input, text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    tags_.emplace_back();  // index 0: no tag
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder() {
    if (ready_) yaml_parser_delete(&parser_);
  }

  Result<Value, std::string> run();

 private:
  Status on_event(const yaml_event_t& ev);
  Status on_scalar(const yaml_event_t& ev);
  Status on_alias(const yaml_event_t& ev);
  Status on_collection_start(const yaml_event_t& ev, Value::Kind kind);
  Status on_collection_end();
  Result<NodeId, std::string> add_node(Node node, const yaml_mark_t& mark);
  std::uint32_t intern_tag(std::string_view tag);
  Status attach(NodeId id, const yaml_mark_t& mark, std::string_view display);
  Status check_new_key(Frame& frame, NodeId key, const yaml_mark_t& mark, std::string_view display);
  std::uint64_t hash(NodeId id) const;
  bool equal(NodeId a, NodeId b) const;
  Value to_value(NodeId id) const;
  std::string_view string_text(const Node& n) const {
    return std::string_view(strings_).substr(n.first(), n.count());
  }
  std::string parser_error() const;

  std::string_view text_;
  yaml_parser_t parser_{};
  bool ready_ = false;
  std::vector<Node> nodes_;
  std::string strings_;            // the texts of all string scalars, back to back
  std::vector<std::string> tags_;  // kept tag texts, each once
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  std::vector<NodeId> children_;           // child lists of finished collections
  std::vector<NodeId> pending_;            // children of the open collections
  std::vector<std::uint64_t> key_hashes_;  // key hashes of the open mappings
  std::vector<Frame> stack_;
  // An anchor names the node of its latest definition in the text. A collection's anchor is
  // defined at its start but has no node until its end; an alias to it meanwhile would make
  // the tree contain itself.
  static constexpr NodeId OPEN = std::numeric_limits<NodeId>::max();
  struct Anchor {
    NodeId node = OPEN;
    std::uint64_t serial = 0;
  };
  std::unordered_map<std::string, Anchor> anchors_;
  std::uint64_t anchor_serial_ = 0;
  std::uint64_t alias_nodes_ = 0;
  std::uint64_t alias_bytes_ = 0;
  int documents_ = 0;
  bool done_ = false;
  std::optional<NodeId> root_;
};

Result<Value, std::string> Builder::run() {
  if (!ready_) return make_error(std::string("out of memory while reading YAML"));
  EventHolder holder;
  while (!done_) {
    if (!yaml_parser_parse(&parser_, holder.slot())) return make_error(parser_error());
    holder.set_live();
    Status s = on_event(holder.get());
    if (!s) return make_error(std::move(s.error()));
  }
  if (documents_ == 0) return make_error(std::string(NO_DOCUMENT));
  if (!root_) fatal("YAML document finished without a root node");
  // From here on only the node graph is read: what the parse alone needed goes first.
  std::vector<NodeId>().swap(pending_);
  std::vector<std::uint64_t>().swap(key_hashes_);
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
      return on_collection_start(ev, Value::Kind::Sequence);
    case YAML_MAPPING_START_EVENT:
      return on_collection_start(ev, Value::Kind::Mapping);
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      return on_collection_end();
  }
  return {};
}

std::uint32_t Builder::intern_tag(std::string_view tag) {
  auto [it, added] = tag_ids_.try_emplace(std::string(tag), static_cast<std::uint32_t>(tags_.size()));
  if (added) tags_.emplace_back(tag);
  return it->second;
}

Result<NodeId, std::string> Builder::add_node(Node node, const yaml_mark_t& mark) {
  if (nodes_.size() >= MAX_VALUES) {
    return make_error("the YAML document holds more than " + std::to_string(MAX_VALUES) + " values" + at(mark));
  }
  nodes_.push_back(node);
  return static_cast<NodeId>(nodes_.size() - 1);
}

Status Builder::on_scalar(const yaml_event_t& ev) {
  const auto& sc = ev.data.scalar;
  const std::string_view text(reinterpret_cast<const char*>(sc.value), sc.length);
  const std::string_view tag = text_of(sc.tag);
  const bool plain = sc.style == YAML_PLAIN_SCALAR_STYLE;

  Scalar scalar;
  std::uint32_t kept_tag = 0;
  if (tag.empty()) {
    scalar = plain ? resolve_plain(text) : string_scalar();
  } else if (tag == "!") {
    scalar = string_scalar();
  } else if (tag.substr(0, CORE_TAG_PREFIX.size()) == CORE_TAG_PREFIX &&
             is_kind_tag(tag.substr(CORE_TAG_PREFIX.size()))) {
    auto resolved = resolve_core_tagged(tag.substr(CORE_TAG_PREFIX.size()), text, ev.start_mark);
    if (!resolved) return make_error(std::move(resolved.error()));
    scalar = resolved.value();
  } else {
    kept_tag = intern_tag(tag);
    scalar = plain ? resolve_plain(text) : string_scalar();
  }

  Node node;
  node.kind = scalar.kind;
  node.bits = scalar.bits;
  node.tag = kept_tag;
  node.size = kept_tag ? 2 : 1;
  node.bytes = tags_[kept_tag].size();
  if (scalar.kind == Value::Kind::String) {
    if (text.size() > MAX_STORE - strings_.size()) return make_error("the YAML document holds too much text" + at(ev.start_mark));
    node.set_range(strings_.size(), text.size());
    node.bytes += text.size();
    strings_.append(text);
  }
  auto id = add_node(node, ev.start_mark);
  if (!id) return make_error(std::move(id.error()));
  if (sc.anchor) anchors_[std::string(text_of(sc.anchor))] = {*id, ++anchor_serial_};
  return attach(*id, ev.start_mark, text);
}

Status Builder::on_alias(const yaml_event_t& ev) {
  const std::string name(text_of(ev.data.alias.anchor));
  auto it = anchors_.find(name);
  if (it == anchors_.end()) return make_error("unknown alias `*" + name + "`" + at(ev.start_mark));
  const NodeId id = it->second.node;
  if (id == OPEN) {
    return make_error("alias `*" + name + "` refers to a node that contains it" + at(ev.start_mark));
  }
  const Node& node = nodes_[id];
  if (stack_.size() + node.height > static_cast<std::size_t>(MAX_DEPTH)) {
    return make_error("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels through alias `*" + name + "`" +
                      at(ev.start_mark));
  }
  alias_nodes_ += node.size;
  alias_bytes_ += node.bytes;
  if (alias_nodes_ > MAX_ALIAS_NODES) {
    return make_error("alias expansion exceeds the limit of " + std::to_string(MAX_ALIAS_NODES) + " nodes" +
                      at(ev.start_mark));
  }
  if (alias_bytes_ > MAX_ALIAS_BYTES) {
    return make_error("alias expansion exceeds the limit of " + std::to_string(MAX_ALIAS_BYTES) + " bytes of text" +
                      at(ev.start_mark));
  }
  const std::string display = "*" + name;
  return attach(id, ev.start_mark, display);
}

Status Builder::on_collection_start(const yaml_event_t& ev, Value::Kind kind) {
  const bool seq = kind == Value::Kind::Sequence;
  const std::string_view tag = text_of(seq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag);
  const std::string_view anchor = text_of(seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);

  if (stack_.size() >= static_cast<std::size_t>(MAX_DEPTH)) {
    return make_error("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels" + at(ev.start_mark));
  }
  std::uint32_t kept_tag = 0;
  if (tag.substr(0, CORE_TAG_PREFIX.size()) == CORE_TAG_PREFIX && is_kind_tag(tag.substr(CORE_TAG_PREFIX.size()))) {
    const std::string_view name = tag.substr(CORE_TAG_PREFIX.size());
    if (name != (seq ? "seq" : "map")) {
      return make_error("tag !!" + std::string(name) + " cannot be used on a " + (seq ? "sequence" : "mapping") +
                        at(ev.start_mark));
    }
  } else if (!tag.empty() && tag != "!") {
    kept_tag = intern_tag(tag);
  }
  Frame& f = stack_.emplace_back();
  f.kind = kind;
  f.tag = kept_tag;
  if (!anchor.empty()) {
    f.anchor = anchor;
    f.anchor_serial = ++anchor_serial_;
    anchors_[f.anchor] = {OPEN, f.anchor_serial};
  }
  f.mark = ev.start_mark;
  f.start = pending_.size();
  f.size = kept_tag ? 2 : 1;
  f.bytes = tags_[kept_tag].size();
  f.key_start = key_hashes_.size();
  return {};
}

Status Builder::on_collection_end() {
  if (stack_.empty()) fatal("YAML collection end without a start");
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  if (f.has_key) fatal("YAML mapping ended between a key and its value");
  Node node;
  node.kind = f.kind;
  node.tag = f.tag;
  const std::size_t children = pending_.size() - f.start;
  if (children > MAX_STORE - children_.size()) return make_error("the YAML document holds too many values" + at(f.mark));
  node.set_range(children_.size(), children);
  node.size = f.size;
  node.bytes = f.bytes;
  node.height = static_cast<std::uint16_t>(f.child_height + 1);
  children_.insert(children_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(f.start), pending_.end());
  pending_.resize(f.start);
  key_hashes_.resize(f.key_start);
  auto id = add_node(node, f.mark);
  if (!id) return make_error(std::move(id.error()));
  if (f.anchor_serial != 0) {
    Anchor& a = anchors_[f.anchor];
    if (a.serial == f.anchor_serial) a.node = *id;  // unless redefined inside the collection
  }
  return attach(*id, f.mark, std::string_view());
}

// `display` is the node's source text for messages: a scalar's text, an alias's "*name", or
// empty for a collection.
Status Builder::attach(NodeId id, const yaml_mark_t& mark, std::string_view display) {
  if (stack_.empty()) {
    root_ = id;
    return {};
  }
  Frame& f = stack_.back();
  if (f.kind == Value::Kind::Mapping) {
    if (!f.has_key) {
      Status s = check_new_key(f, id, mark, display);
      if (!s) return s;
    }
    f.has_key = !f.has_key;
  }
  const Node& node = nodes_[id];
  f.size += node.size;
  f.bytes += node.bytes;
  f.child_height = std::max(f.child_height, node.height);
  pending_.push_back(id);
  return {};
}

Status Builder::check_new_key(Frame& frame, NodeId key, const yaml_mark_t& mark, std::string_view display) {
  const std::uint64_t h = hash(key);
  const std::size_t keys = key_hashes_.size() - frame.key_start;
  auto key_at = [&](std::size_t k) { return pending_[frame.start + 2 * k]; };
  auto duplicate = [&]() -> Status {
    const std::string name = display.empty() ? "" : " `" + key_display(display) + "`";
    return make_error("duplicate key" + name + " in a mapping" + at(mark));
  };
  if (!frame.key_index && keys >= KEY_SCAN_LIMIT) {
    frame.key_index = std::make_unique<std::unordered_multimap<std::uint64_t, NodeId>>();
    for (std::size_t k = 0; k < keys; ++k) frame.key_index->emplace(key_hashes_[frame.key_start + k], key_at(k));
  }
  if (frame.key_index) {
    auto [first, last] = frame.key_index->equal_range(h);
    for (auto it = first; it != last; ++it) {
      if (equal(it->second, key)) return duplicate();
    }
    frame.key_index->emplace(h, key);
  } else {
    for (std::size_t k = 0; k < keys; ++k) {
      if (key_hashes_[frame.key_start + k] == h && equal(key_at(k), key)) return duplicate();
    }
  }
  key_hashes_.push_back(h);
  return {};
}

// Consistent with Value::operator== on the values the nodes turn into.
std::uint64_t Builder::hash(NodeId id) const {
  const Node& n = nodes_[id];
  std::uint64_t h = mix(static_cast<std::uint64_t>(n.kind), n.tag);
  switch (n.kind) {
    case Value::Kind::Null:
      return h;
    case Value::Kind::Float: {
      double d = scalar_float(n.bits);
      if (std::isnan(d)) return mix(h, 1);
      if (d == 0.0) return mix(h, 0);  // 0.0 and -0.0 are equal
      return mix(h, n.bits);
    }
    case Value::Kind::String:
      return mix(h, std::hash<std::string_view>{}(string_text(n)));
    case Value::Kind::Sequence:
    case Value::Kind::Mapping:
      h = mix(h, n.count());
      for (std::size_t i = 0; i < n.count(); ++i) h = mix(h, hash(children_[n.first() + i]));
      return h;
    default:
      return mix(h, n.bits);
  }
}

bool Builder::equal(NodeId a_id, NodeId b_id) const {
  if (a_id == b_id) return true;
  const Node& a = nodes_[a_id];
  const Node& b = nodes_[b_id];
  if (a.kind != b.kind || a.tag != b.tag) return false;
  switch (a.kind) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Float: {
      const double x = scalar_float(a.bits);
      const double y = scalar_float(b.bits);
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Value::Kind::String:
      return string_text(a) == string_text(b);
    case Value::Kind::Sequence:
    case Value::Kind::Mapping:
      if (a.count() != b.count()) return false;
      for (std::size_t i = 0; i < a.count(); ++i) {
        if (!equal(children_[a.first() + i], children_[b.first() + i])) return false;
      }
      return true;
    default:
      return a.bits == b.bits;
  }
}

Value Builder::to_value(NodeId id) const {
  const Node& n = nodes_[id];
  Value base;
  switch (n.kind) {
    case Value::Kind::Null:
      break;
    case Value::Kind::Bool:
      base = Value::boolean(n.bits != 0);
      break;
    case Value::Kind::UInt:
      base = Value::uint(n.bits);
      break;
    case Value::Kind::Int:
      base = Value::integer(static_cast<std::int64_t>(n.bits));
      break;
    case Value::Kind::Float:
      base = Value::floating(scalar_float(n.bits));
      break;
    case Value::Kind::String:
      base = Value::string(std::string(string_text(n)));
      break;
    case Value::Kind::Sequence: {
      std::vector<Value> items;
      items.reserve(n.count());
      for (std::size_t i = 0; i < n.count(); ++i) items.push_back(to_value(children_[n.first() + i]));
      base = Value::sequence(std::move(items));
      break;
    }
    case Value::Kind::Mapping: {
      std::vector<Value::Pair> pairs;
      pairs.reserve(n.count() / 2);
      for (std::size_t i = 0; i + 1 < n.count(); i += 2) {
        pairs.emplace_back(to_value(children_[n.first() + i]), to_value(children_[n.first() + i + 1]));
      }
      base = Value::mapping(std::move(pairs));
      break;
    }
    case Value::Kind::Tagged:
      fatal("YAML node graph holds a tagged kind");
  }
  if (n.tag == 0) return base;
  return Value::tagged(tags_[n.tag], std::move(base));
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

// Whether the text holds nothing but white space and comments.
bool holds_no_content(std::string_view text) {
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
  // A UTF-8 byte order mark (editors on Windows often write one) is no content. Handed to
  // libyaml with its encoding set, the mark would be read as a character in column 0 that
  // indents the first line by one, and a second top-level key would then no longer fit the
  // mapping. Without it, lines and columns in messages count as an editor shows them.
  text = text::without_byte_order_mark(text);
  // libyaml refuses some of these (a tab that starts a line) with a tokenizer message; the
  // plain statement of what is wrong is clearer.
  if (holds_no_content(text)) return make_error(std::string(NO_DOCUMENT));
  Builder builder(text);
  return builder.run();
}

}  // namespace quillmark::yaml
