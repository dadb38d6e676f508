// The configuration record (`Config`, 17 keys) and its sub-records, with the compiled-in
// defaults and each record's own defaults. Records are plain values; a finished Config is
// never changed. Thread safety: plain value types; the default builders may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

using StringList = std::vector<std::string>;

enum class HeadingStyle : std::uint8_t { Any = 0, SentenceCase = 1, TitleCase = 2 };
enum class QuoteMarkStyle : std::uint8_t { Any = 0, Straight = 1 };

// Exact, case-sensitive comparisons: "any", "sentence-case" and "title-case" for headings, "any"
// and "straight" for quotes; every other name, "Title-Case" included, gives nullopt.
std::optional<HeadingStyle> heading_style_from_name(std::string_view name);
std::optional<QuoteMarkStyle> quote_mark_style_from_name(std::string_view name);

// Config::default_value assigns Limits{} and ScoreThresholds{}, so the member initializers of
// these two records are the compiled-in values.
struct Limits {
  std::uint64_t em_dashes_per_paragraph = 1;
  std::uint64_t connectors_per_sentence = 1;
  std::uint64_t rule_of_three_per_paragraph = 0;
  std::uint64_t bold_spans_per_paragraph = 3;
  std::uint64_t bold_lead_bullets_per_list = 3;
  bool operator==(const Limits&) const = default;
};

struct ScoreThresholds {
  std::uint32_t warn_threshold_per_100w = 3;
  std::uint32_t fail_threshold_per_100w = 6;
  bool operator==(const ScoreThresholds&) const = default;
};

// A default-constructed Whitelist has empty lists; only default_value fills them from
// default_lists.
struct Whitelist {
  StringList allowed_typos;
  StringList allowed_phrases;
  static Whitelist default_value();  // the compiled-in allowed typos and phrases
  bool operator==(const Whitelist&) const = default;
};

// Config holds this record twice: buzzwords takes default_value, while transitions gets its
// throttle list assigned directly.
struct BuzzwordConfig {
  StringList throttle;
  static BuzzwordConfig default_value();  // the 67 buzzwords
  bool operator==(const BuzzwordConfig&) const = default;
};

// The four PhraseList keys of Config differ only in contents; the compiled-in templates list holds
// regex patterns, the others plain phrases.
struct PhraseList {
  StringList ban;  // own default: empty
  bool operator==(const PhraseList&) const = default;
};

// Two layers of defaults: the member initializers (heading depth 3, bullet items 7 and the rest)
// apply to any ProfileRules, while sentence length 28, duplicate sentences 1, cadence limit 2 and
// the vocabulary lists are set only by default_profile_rules for Config::profile_defaults.
struct ProfileRules {
  std::optional<std::uint64_t> max_headings;
  StringList required_headings;
  StringList banned_headings;
  StringList call_to_action_phrases;
  StringList template_phrases;
  std::optional<std::uint64_t> max_sentence_length;
  std::optional<std::uint64_t> max_duplicate_sentences;
  StringList cadence_starts;
  std::optional<std::uint64_t> cadence_limit;
  StringList broad_terms;
  StringList confidence_phrases;
  // These optionals start engaged, so an empty optional differs from the default and compares
  // unequal to it.
  std::optional<std::uint64_t> max_heading_depth = 3;
  std::optional<std::uint64_t> max_bullet_items = 7;
  bool forbid_rhetorical_headings = true;
  StringList required_patterns;
  StringList forbidden_patterns;
  std::optional<std::uint64_t> max_exclamations_per_paragraph = 1;
  std::optional<std::uint64_t> question_lead_limit = 1;
  std::optional<std::uint64_t> min_sentences_per_section;
  std::optional<std::uint64_t> min_code_blocks;
  bool enable_triad_slop = true;
  bool operator==(const ProfileRules&) const = default;
};

// Config::default_value leaves profiles empty; a new ProfileConfig's rules start from
// ProfileRules' member initializers, not from profile_defaults.
struct ProfileConfig {
  std::string name;
  StringList globs;
  std::optional<std::string> extends;
  ProfileRules rules;
  bool operator==(const ProfileConfig&) const = default;
};

// Tool-policy records: read, type-checked and kept; nothing else reads them.
struct RepoRules {
  StringList ignore_globs;
  StringList slop_globs;
  StringList banned_dirs;
  StringList suspicious_filenames;
  StringList large_json_globs;
  StringList allow_large_json_globs;
  std::optional<std::uint64_t> large_json_limit_kb = 500;
  bool duplicate_lock_check = true;
  static RepoRules default_value();
  bool operator==(const RepoRules&) const = default;
};

struct CommentPolicy {
  bool enabled = false;
  // The defaulted == compares this float exactly, bit for value, with no tolerance.
  std::optional<float> max_ratio = 0.05f;
  StringList ignore_globs;
  StringList allow_globs;
  StringList keywords;
  std::optional<std::string> ticket_reference_regex;
  static CommentPolicy default_value();
  bool operator==(const CommentPolicy&) const = default;
};

struct FlowRules {
  std::optional<std::uint64_t> indirection_budget = 5;
  std::uint64_t min_steps = 3;
  std::uint64_t max_steps = 12;
  std::uint64_t min_invariants = 3;
  StringList ignore_globs;
  StringList allowed_reasons;
  std::uint64_t duplication_min_instances = 3;
  std::uint64_t duplication_min_tokens = 80;
  std::uint64_t duplication_max_groups = 20;
  static FlowRules default_value();
  bool operator==(const FlowRules&) const = default;
};

struct OrganizeConfig {
  // 102400 is 100 × 1024; data_file_min_kb starts unset beside it.
  std::uint64_t data_file_min_size = 102400;
  std::optional<std::uint64_t> data_file_min_kb;
  StringList data_extensions;
  StringList script_extensions;
  StringList legacy_patterns;
  StringList script_directories;
  StringList data_directories;
  StringList ignore_globs;
  bool check_git_status = true;
  static OrganizeConfig default_value();
  bool operator==(const OrganizeConfig&) const = default;
};

// A plain Config{} keeps these two styles but has every list empty; only default_value fills the
// lists, so the two compare unequal.
struct Config {
  HeadingStyle heading_style = HeadingStyle::SentenceCase;
  QuoteMarkStyle quote_style = QuoteMarkStyle::Straight;
  Limits limits;
  ScoreThresholds scores;
  Whitelist whitelist;
  BuzzwordConfig buzzwords;
  BuzzwordConfig transitions;
  PhraseList puffery;
  PhraseList templates;
  PhraseList weasel;
  PhraseList marketing_cliches;
  ProfileRules profile_defaults;
  std::vector<ProfileConfig> profiles;
  RepoRules repo_rules;
  CommentPolicy comment_policy;
  FlowRules flow_rules;
  OrganizeConfig organize_rules;

  // The compiled-in configuration, every key set. Builds fresh values.
  static Config default_value();
  // A defaulted == compares members in declaration order and needs each member comparable, which
  // is why every sub-record declares its own defaulted ==.
  bool operator==(const Config&) const = default;
};

}  // namespace quillmark
