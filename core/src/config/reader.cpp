// Reading a YAML value tree into a Config.
//
// Every record is described once by a schema: its name as a type error shows it ("struct
// Limits") and its fields in key order, each a key text with a reader chosen by the field's
// C++ type. One generic walk reads a mapping into any record: keys are matched byte for byte,
// unknown keys are skipped with their values unexamined, the first bad value ends the read,
// and fields left unset are filled from the record's own defaults (for Config: from
// Config::default_value(), so a left-out top-level key keeps its compiled-in value).
#include "config/reader.hpp"

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using yaml::Value;
using Kind = Value::Kind;
using ReadStatus = Status<ConfigReadError>;

// Expected texts of the value types.
constexpr std::string_view COUNT = "a non-negative integer up to 2^64-1";
constexpr std::string_view COUNT32 = "a non-negative integer up to 2^32-1";
constexpr std::string_view FLOAT32 = "a 32-bit floating point number";
constexpr std::string_view BOOLEAN = "a boolean";
constexpr std::string_view STRING = "a string";
constexpr std::string_view SEQUENCE = "a sequence";
constexpr std::string_view ENUM_VALUE = "a string or a tagged value naming a variant";
constexpr std::string_view UNIT = "unit";
constexpr std::string_view FIELD_IDENTIFIER = "field identifier";

// ---- Messages -------------------------------------------------------------------------------

// The fewest significant digits that read back as `d`, written out in fixed notation (zeros
// padded, never an exponent), with ".0" when there is no decimal point: 1e23 is
// 100000000000000000000000.0. std::to_chars in fixed format would pick the fewest characters
// instead, which for large numbers is the exact binary value (99999999999999991611392).
std::string float_phrase(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  if (ec != std::errc()) fatal("formatting a floating point number failed");
  // buffer holds [-]D[.DDD]e(+|-)XX: the significant digits and the decimal exponent of the first.
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = sci.find('e');
  std::string text = sci[0] == '-' ? "-" : "";
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  const std::string_view exp_text = sci.substr(e + 1);
  std::from_chars(exp_text.data() + (exp_text[0] == '+' ? 1 : 0), exp_text.data() + exp_text.size(), exponent);
  const long int_digits = static_cast<long>(exponent) + 1;  // digits before the decimal point
  if (int_digits <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-int_digits), '0') + digits;
  } else if (static_cast<std::size_t>(int_digits) >= digits.size()) {
    text += digits + std::string(static_cast<std::size_t>(int_digits) - digits.size(), '0') + ".0";
  } else {
    const auto split = static_cast<std::size_t>(int_digits);
    text += digits.substr(0, split) + "." + digits.substr(split);
  }
  return text;
}

void append_hex_escape(std::string& out, unsigned code) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\u{";
  if (code >= 0x10) out += HEX[(code >> 4) & 0xF];
  out += HEX[code & 0xF];
  out += '}';
}

// The text between double quotes, with backslash, quote, tab, CR and LF escaped; other
// control characters (C0, DEL and C1) are written as \u{hex} so the message stays one line.
std::string quoted_string(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    switch (byte) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      append_hex_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      append_hex_escape(out, static_cast<unsigned char>(s[i + 1]));  // U+0080..U+009F
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

// How a type or value error names the value it found.
std::string found_phrase(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "unit value";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
    case Kind::Int: return "integer `" + std::to_string(v.as_int()) + "`";
    case Kind::Float: return "floating point `" + float_phrase(v.as_float()) + "`";
    case Kind::String: return "string " + quoted_string(v.as_string());
    case Kind::Sequence: return "sequence";
    case Kind::Mapping: return "map";
    case Kind::Tagged: return "enum";
  }
  fatal("unknown YAML value kind");
}

Err<ConfigReadError> invalid_type(const Value& found, std::string_view expected) {
  return make_error(ConfigReadError{"invalid type: " + found_phrase(found) + ", expected " + std::string(expected)});
}

Err<ConfigReadError> invalid_value(const Value& found, std::string_view expected) {
  return make_error(ConfigReadError{"invalid value: " + found_phrase(found) + ", expected " + std::string(expected)});
}

Err<ConfigReadError> duplicate_field(std::string_view key) {
  return make_error(ConfigReadError{"duplicate field `" + std::string(key) + "`"});
}

Err<ConfigReadError> unknown_variant(std::string_view name, std::string_view expected) {
  return make_error(ConfigReadError{"unknown variant `" + std::string(name) + "`, expected " + std::string(expected)});
}

// ---- Field readers, one per field type ------------------------------------------------------
// Each reads one value of the tree (which it may move from) into `out`.

ReadStatus read_field(Value& v, std::uint64_t& out);
ReadStatus read_field(Value& v, std::uint32_t& out);
ReadStatus read_field(Value& v, std::optional<std::uint64_t>& out);
ReadStatus read_field(Value& v, std::optional<float>& out);
ReadStatus read_field(Value& v, bool& out);
ReadStatus read_field(Value& v, std::string& out);
ReadStatus read_field(Value& v, std::optional<std::string>& out);
ReadStatus read_field(Value& v, StringList& out);
ReadStatus read_field(Value& v, std::vector<ProfileConfig>& out);
ReadStatus read_field(Value& v, HeadingStyle& out);
ReadStatus read_field(Value& v, QuoteMarkStyle& out);
// Records: a mapping read by the record's schema, or null for its own defaults.
template <typename R>
ReadStatus read_field(Value& v, R& out);

// Count (and 64-bit count): a non-negative integer.
ReadStatus read_field(Value& v, std::uint64_t& out) {
  const Value& u = v.untagged();
  if (u.kind() == Kind::UInt) {
    out = u.as_uint();
    return {};
  }
  if (u.kind() == Kind::Int) {
    if (u.as_int() < 0) return invalid_value(u, COUNT);
    out = static_cast<std::uint64_t>(u.as_int());
    return {};
  }
  return invalid_type(u, COUNT);
}

ReadStatus read_field(Value& v, std::uint32_t& out) {
  const Value& u = v.untagged();
  std::uint64_t n = 0;
  if (u.kind() == Kind::UInt) {
    n = u.as_uint();
  } else if (u.kind() == Kind::Int) {
    if (u.as_int() < 0) return invalid_value(u, COUNT32);
    n = static_cast<std::uint64_t>(u.as_int());
  } else {
    return invalid_type(u, COUNT32);
  }
  if (n > std::numeric_limits<std::uint32_t>::max()) return invalid_value(u, COUNT32);
  out = static_cast<std::uint32_t>(n);
  return {};
}

// Optional values test for null before removing tags: a tagged null is not "none".
ReadStatus read_field(Value& v, std::optional<std::uint64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::uint64_t n = 0;
  if (auto status = read_field(v, n); !status) return status;
  out = n;
  return {};
}

// The nearest 32-bit float, with magnitudes past the float range rounding to the largest
// float or to infinity as IEEE round-to-nearest does (a plain cast would be undefined there).
float nearest_float(double d) {
  constexpr double float_max = std::numeric_limits<float>::max();
  if (std::isfinite(d) && std::fabs(d) > float_max) {
    // Halfway between the largest float and 2^128 rounds to infinity (ties to even).
    const double overflow_from = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    const float magnitude =
        std::fabs(d) >= overflow_from ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return d < 0 ? -magnitude : magnitude;
  }
  return static_cast<float>(d);
}

ReadStatus read_field(Value& v, std::optional<float>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  const Value& u = v.untagged();
  switch (u.kind()) {
    case Kind::UInt: out = static_cast<float>(u.as_uint()); return {};
    case Kind::Int: out = static_cast<float>(u.as_int()); return {};
    case Kind::Float: out = nearest_float(u.as_float()); return {};
    default: return invalid_type(u, FLOAT32);
  }
}

ReadStatus read_field(Value& v, bool& out) {
  const Value& u = v.untagged();
  if (u.kind() != Kind::Bool) return invalid_type(u, BOOLEAN);
  out = u.as_bool();
  return {};
}

// The reader takes each value once: a string's text moves into the record.
ReadStatus read_field(Value& v, std::string& out) {
  Value& u = v.untagged();
  if (u.kind() != Kind::String) return invalid_type(u, STRING);
  out = std::move(u.as_string());
  return {};
}

ReadStatus read_field(Value& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::string s;
  if (auto status = read_field(v, s); !status) return status;
  out = std::move(s);
  return {};
}

// A sequence read element by element; null is an empty list.
template <typename T>
ReadStatus read_list(Value& v, std::vector<T>& out) {
  Value& u = v.untagged();
  if (u.kind() == Kind::Null) {
    out.clear();
    return {};
  }
  if (u.kind() != Kind::Sequence) return invalid_type(u, SEQUENCE);
  std::vector<T> items;
  items.reserve(u.items().size());
  for (Value& item : u.items()) {
    T element{};
    if (auto status = read_field(item, element); !status) return status;
    items.push_back(std::move(element));
  }
  out = std::move(items);
  return {};
}

ReadStatus read_field(Value& v, StringList& out) { return read_list(v, out); }

// read_profile_list_value: each element is a ProfileConfig record (null gives its own defaults).
ReadStatus read_field(Value& v, std::vector<ProfileConfig>& out) { return read_list(v, out); }

// An enum value: a string naming the variant, or a tagged value whose tag names it ("!" dropped)
// and whose inner value is null. Tags are not removed first; the name is checked before the
// inner value.
template <typename E>
ReadStatus read_enum(Value& v, E& out, std::optional<E> (*from_name)(std::string_view), std::string_view names) {
  std::string_view name;
  const Value* inner = nullptr;
  if (v.kind() == Kind::String) {
    name = v.as_string();
  } else if (v.kind() == Kind::Tagged) {
    name = v.tag();
    if (name.size() > 1 && name.front() == '!') name.remove_prefix(1);
    inner = &v.inner();
  } else {
    return invalid_type(v, ENUM_VALUE);
  }
  const std::optional<E> variant = from_name(name);
  if (!variant) return unknown_variant(name, names);
  if (inner != nullptr && !inner->is_null()) return invalid_type(*inner, UNIT);
  out = *variant;
  return {};
}

// read_heading_style
ReadStatus read_field(Value& v, HeadingStyle& out) {
  return read_enum(v, out, &heading_style_from_name, "one of `any`, `sentence-case`, `title-case`");
}

// read_quote_style
ReadStatus read_field(Value& v, QuoteMarkStyle& out) {
  return read_enum(v, out, &quote_mark_style_from_name, "`any` or `straight`");
}

// ---- Record schemas -------------------------------------------------------------------------

template <typename R>
struct FieldSpec {
  std::string_view key;
  ReadStatus (*read)(Value& value, R& record);
  void (*take_default)(R& record, R& defaults);
};

template <typename T>
struct MemberPointer;
template <typename C, typename M>
struct MemberPointer<M C::*> {
  using Record = C;
};

template <auto Member>
constexpr FieldSpec<typename MemberPointer<decltype(Member)>::Record> field(std::string_view key) {
  using R = typename MemberPointer<decltype(Member)>::Record;
  return {key, [](Value& value, R& record) { return read_field(value, record.*Member); },
          [](R& record, R& defaults) { record.*Member = std::move(defaults.*Member); }};
}

// Every key is spelled exactly like the member that holds it.
#define QM_FIELD(Record, name) field<&Record::name>(#name)

// Schema<R>: `expected`, the text a type error names for the record, and `fields` in key order.
template <typename R>
struct Schema;

template <>
struct Schema<Limits> {
  static constexpr std::string_view expected = "struct Limits";
  static constexpr std::array fields = {
      QM_FIELD(Limits, em_dashes_per_paragraph),
      QM_FIELD(Limits, connectors_per_sentence),
      QM_FIELD(Limits, rule_of_three_per_paragraph),
      QM_FIELD(Limits, bold_spans_per_paragraph),
      QM_FIELD(Limits, bold_lead_bullets_per_list),
  };
};

template <>
struct Schema<ScoreThresholds> {
  static constexpr std::string_view expected = "struct ScoreThresholds";
  static constexpr std::array fields = {
      QM_FIELD(ScoreThresholds, warn_threshold_per_100w),
      QM_FIELD(ScoreThresholds, fail_threshold_per_100w),
  };
};

template <>
struct Schema<Whitelist> {
  static constexpr std::string_view expected = "struct Whitelist";
  static constexpr std::array fields = {
      QM_FIELD(Whitelist, allowed_typos),
      QM_FIELD(Whitelist, allowed_phrases),
  };
};

template <>
struct Schema<BuzzwordConfig> {
  static constexpr std::string_view expected = "struct BuzzwordConfig";
  static constexpr std::array fields = {QM_FIELD(BuzzwordConfig, throttle)};
};

template <>
struct Schema<PhraseList> {
  static constexpr std::string_view expected = "struct PhraseList";
  static constexpr std::array fields = {QM_FIELD(PhraseList, ban)};
};

template <>
struct Schema<ProfileRules> {
  static constexpr std::string_view expected = "struct ProfileRules";
  static constexpr std::array fields = {
      QM_FIELD(ProfileRules, max_headings),
      QM_FIELD(ProfileRules, required_headings),
      QM_FIELD(ProfileRules, banned_headings),
      QM_FIELD(ProfileRules, call_to_action_phrases),
      QM_FIELD(ProfileRules, template_phrases),
      QM_FIELD(ProfileRules, max_sentence_length),
      QM_FIELD(ProfileRules, max_duplicate_sentences),
      QM_FIELD(ProfileRules, cadence_starts),
      QM_FIELD(ProfileRules, cadence_limit),
      QM_FIELD(ProfileRules, broad_terms),
      QM_FIELD(ProfileRules, confidence_phrases),
      QM_FIELD(ProfileRules, max_heading_depth),
      QM_FIELD(ProfileRules, max_bullet_items),
      QM_FIELD(ProfileRules, forbid_rhetorical_headings),
      QM_FIELD(ProfileRules, required_patterns),
      QM_FIELD(ProfileRules, forbidden_patterns),
      QM_FIELD(ProfileRules, max_exclamations_per_paragraph),
      QM_FIELD(ProfileRules, question_lead_limit),
      QM_FIELD(ProfileRules, min_sentences_per_section),
      QM_FIELD(ProfileRules, min_code_blocks),
      QM_FIELD(ProfileRules, enable_triad_slop),
  };
};

template <>
struct Schema<ProfileConfig> {
  static constexpr std::string_view expected = "struct ProfileConfig";
  static constexpr std::array fields = {
      QM_FIELD(ProfileConfig, name),
      QM_FIELD(ProfileConfig, globs),
      QM_FIELD(ProfileConfig, extends),
      QM_FIELD(ProfileConfig, rules),
  };
};

template <>
struct Schema<RepoRules> {
  static constexpr std::string_view expected = "struct RepoRules";
  static constexpr std::array fields = {
      QM_FIELD(RepoRules, ignore_globs),        QM_FIELD(RepoRules, slop_globs),
      QM_FIELD(RepoRules, banned_dirs),         QM_FIELD(RepoRules, suspicious_filenames),
      QM_FIELD(RepoRules, large_json_globs),    QM_FIELD(RepoRules, allow_large_json_globs),
      QM_FIELD(RepoRules, large_json_limit_kb), QM_FIELD(RepoRules, duplicate_lock_check),
  };
};

template <>
struct Schema<CommentPolicy> {
  static constexpr std::string_view expected = "struct CommentPolicy";
  static constexpr std::array fields = {
      QM_FIELD(CommentPolicy, enabled),      QM_FIELD(CommentPolicy, max_ratio),
      QM_FIELD(CommentPolicy, ignore_globs), QM_FIELD(CommentPolicy, allow_globs),
      QM_FIELD(CommentPolicy, keywords),     QM_FIELD(CommentPolicy, ticket_reference_regex),
  };
};

template <>
struct Schema<FlowRules> {
  static constexpr std::string_view expected = "struct FlowRules";
  static constexpr std::array fields = {
      QM_FIELD(FlowRules, indirection_budget),
      QM_FIELD(FlowRules, min_steps),
      QM_FIELD(FlowRules, max_steps),
      QM_FIELD(FlowRules, min_invariants),
      QM_FIELD(FlowRules, ignore_globs),
      QM_FIELD(FlowRules, allowed_reasons),
      QM_FIELD(FlowRules, duplication_min_instances),
      QM_FIELD(FlowRules, duplication_min_tokens),
      QM_FIELD(FlowRules, duplication_max_groups),
  };
};

template <>
struct Schema<OrganizeConfig> {
  static constexpr std::string_view expected = "struct OrganizeConfig";
  static constexpr std::array fields = {
      QM_FIELD(OrganizeConfig, data_file_min_size), QM_FIELD(OrganizeConfig, data_file_min_kb),
      QM_FIELD(OrganizeConfig, data_extensions),    QM_FIELD(OrganizeConfig, script_extensions),
      QM_FIELD(OrganizeConfig, legacy_patterns),    QM_FIELD(OrganizeConfig, script_directories),
      QM_FIELD(OrganizeConfig, data_directories),   QM_FIELD(OrganizeConfig, ignore_globs),
      QM_FIELD(OrganizeConfig, check_git_status),
  };
};

template <>
struct Schema<Config> {
  static constexpr std::string_view expected = "struct Config";
  static constexpr std::array fields = {
      QM_FIELD(Config, heading_style), QM_FIELD(Config, quote_style),       QM_FIELD(Config, limits),
      QM_FIELD(Config, scores),        QM_FIELD(Config, whitelist),         QM_FIELD(Config, buzzwords),
      QM_FIELD(Config, transitions),   QM_FIELD(Config, puffery),           QM_FIELD(Config, templates),
      QM_FIELD(Config, weasel),        QM_FIELD(Config, marketing_cliches), QM_FIELD(Config, profile_defaults),
      QM_FIELD(Config, profiles),      QM_FIELD(Config, repo_rules),        QM_FIELD(Config, comment_policy),
      QM_FIELD(Config, flow_rules),    QM_FIELD(Config, organize_rules),
  };
};

#undef QM_FIELD

// ---- The generic record reader --------------------------------------------------------------

// What an unset field takes. Records with lists of their own (Whitelist, BuzzwordConfig, the
// tool-policy records) and Config have a default_value(); the others' member initializers are
// their own defaults. For Config that makes a left-out key take its compiled-in value.
template <typename R>
R own_defaults() {
  if constexpr (requires { R::default_value(); }) {
    return R::default_value();
  } else {
    return R{};
  }
}

// The index of the field whose key is `key` (byte for byte), or nothing for a key to skip.
// This is config_field_from_key, profile_rules_field_from_key and the like in one.
template <typename R>
std::optional<std::size_t> field_from_key(std::string_view key) {
  const auto& fields = Schema<R>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  return std::nullopt;
}

// read_limits_fields, read_config_fields, ...: the pairs of one mapping as record R.
template <typename R>
Result<R, ConfigReadError> read_record_fields(std::vector<Value::Pair>& pairs) {
  constexpr auto& fields = Schema<R>::fields;
  R record{};
  std::bitset<fields.size()> given;
  for (auto& [key_value, value] : pairs) {
    const Value& key = key_value.untagged();
    if (key.kind() != Kind::String) return invalid_type(key, FIELD_IDENTIFIER);
    const std::optional<std::size_t> index = field_from_key<R>(key.as_string());
    if (!index) continue;  // unknown key: its value is not examined
    if (given.test(*index)) return duplicate_field(key.as_string());
    if (auto status = fields[*index].read(value, record); !status) return make_error(std::move(status.error()));
    given.set(*index);
  }
  if (!given.all()) {
    R defaults = own_defaults<R>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!given.test(i)) fields[i].take_default(record, defaults);
    }
  }
  return record;
}

// read_limits_value, read_profile_config_value, ...: null gives the record's own defaults.
template <typename R>
Result<R, ConfigReadError> read_record_value(Value& v) {
  Value& u = v.untagged();
  if (u.kind() == Kind::Null) {
    std::vector<Value::Pair> no_pairs;
    return read_record_fields<R>(no_pairs);
  }
  if (u.kind() != Kind::Mapping) return invalid_type(u, Schema<R>::expected);
  return read_record_fields<R>(u.pairs());
}

template <typename R>
ReadStatus read_field(Value& v, R& out) {
  Result<R, ConfigReadError> record = read_record_value<R>(v);
  if (!record) return make_error(std::move(record.error()));
  out = std::move(record.value());
  return {};
}

}  // namespace

Result<Config, ConfigReadError> read_config_from_value(yaml::Value value) { return read_record_value<Config>(value); }

}  // namespace quillmark
