// The compiled-in configuration and the records' own defaults. Every call builds fresh values;
// nothing is cached, so callers may move or change what they get.
#include "config/config.hpp"

#include "config/default_lists.hpp"

namespace quillmark {

std::optional<HeadingStyle> heading_style_from_name(std::string_view name) {
  if (name == "any") return HeadingStyle::Any;
  if (name == "sentence-case") return HeadingStyle::SentenceCase;
  if (name == "title-case") return HeadingStyle::TitleCase;
  return std::nullopt;
}

std::optional<QuoteMarkStyle> quote_mark_style_from_name(std::string_view name) {
  if (name == "any") return QuoteMarkStyle::Any;
  if (name == "straight") return QuoteMarkStyle::Straight;
  return std::nullopt;
}

Whitelist Whitelist::default_value() {
  Whitelist w;
  w.allowed_typos = default_lists::allowed_typos();
  w.allowed_phrases = default_lists::allowed_phrases();
  return w;
}

BuzzwordConfig BuzzwordConfig::default_value() {
  BuzzwordConfig b;
  b.throttle = default_lists::buzzwords();
  return b;
}

RepoRules RepoRules::default_value() {
  RepoRules r;
  r.ignore_globs = default_lists::repo_ignore_globs();
  r.slop_globs = default_lists::repo_slop_globs();
  r.banned_dirs = default_lists::repo_banned_dirs();
  r.suspicious_filenames = default_lists::repo_suspicious_filenames();
  r.large_json_globs = default_lists::repo_large_json_globs();
  r.allow_large_json_globs = default_lists::repo_allow_large_json_globs();
  return r;  // large_json_limit_kb 500 and duplicate_lock_check true come from the member defaults
}

CommentPolicy CommentPolicy::default_value() {
  CommentPolicy c;
  c.keywords = default_lists::comment_keywords();
  c.ticket_reference_regex = default_lists::ticket_reference_regex();
  return c;  // enabled false and max_ratio 0.05f come from the member defaults
}

FlowRules FlowRules::default_value() {
  FlowRules f;
  f.allowed_reasons = default_lists::flow_allowed_reasons();
  return f;  // the counts come from the member defaults
}

OrganizeConfig OrganizeConfig::default_value() {
  OrganizeConfig o;
  o.data_extensions = default_lists::organize_data_extensions();
  o.script_extensions = default_lists::organize_script_extensions();
  o.legacy_patterns = default_lists::organize_legacy_patterns();
  o.script_directories = default_lists::organize_script_directories();
  o.data_directories = default_lists::organize_data_directories();
  o.ignore_globs = default_lists::organize_ignore_globs();
  return o;
}

namespace {

// The compiled-in profile settings: ProfileRules' own defaults plus the built-in vocabulary
// and the sentence, repetition and cadence limits.
ProfileRules default_profile_rules() {
  ProfileRules r;
  r.call_to_action_phrases = default_lists::call_to_action_phrases();
  r.max_sentence_length = 28;
  r.max_duplicate_sentences = 1;
  r.cadence_starts = default_lists::cadence_starts();
  r.cadence_limit = 2;
  r.broad_terms = default_lists::broad_terms();
  r.confidence_phrases = default_lists::confidence_phrases();
  return r;
}

}  // namespace

Config Config::default_value() {
  Config c;
  c.heading_style = HeadingStyle::SentenceCase;
  c.quote_style = QuoteMarkStyle::Straight;
  c.limits = Limits{};
  c.scores = ScoreThresholds{};
  c.whitelist = Whitelist::default_value();
  c.buzzwords = BuzzwordConfig::default_value();
  c.transitions.throttle = default_lists::transitions();
  c.puffery.ban = default_lists::puffery();
  c.templates.ban = default_lists::templates();
  c.weasel.ban = default_lists::weasel();
  c.marketing_cliches.ban = default_lists::marketing_cliches();
  c.profile_defaults = default_profile_rules();
  c.profiles.clear();
  c.repo_rules = RepoRules::default_value();
  c.comment_policy = CommentPolicy::default_value();
  c.flow_rules = FlowRules::default_value();
  c.organize_rules = OrganizeConfig::default_value();
  return c;
}

}  // namespace quillmark
