/*
 * Checks the default configuration. Each named string list must have its expected size, with no
 * empty and no repeated entries; together with the ticket pattern they make 355 strings, and every
 * other list is empty. Chosen entries are compared byte for byte, including pairs that differ only
 * in their apostrophe. The scalar values and the sub-configurations' own defaults are checked, as
 * is exact-match parsing of the enum names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace quillmark {
namespace {

// The list is held by reference into a Config, so that Config must outlive the vector that
// all_lists returns; size is the expected entry count.
struct NamedList {
  const char* name;
  const StringList& list;
  std::size_t size;
};

// Each entry pairs a list of the given Config with its expected size, and the name is used to
// label failures.
std::vector<NamedList> all_lists(const Config& c) {
  const ProfileRules& p = c.profile_defaults;
  return {
      {"buzzwords", c.buzzwords.throttle, 67},
      {"transitions", c.transitions.throttle, 24},
      {"puffery", c.puffery.ban, 29},
      {"templates", c.templates.ban, 48},
      {"weasel", c.weasel.ban, 15},
      {"marketing_cliches", c.marketing_cliches.ban, 19},
      {"call_to_action_phrases", p.call_to_action_phrases, 18},
      {"cadence_starts", p.cadence_starts, 3},
      {"broad_terms", p.broad_terms, 10},
      {"confidence_phrases", p.confidence_phrases, 9},
      {"allowed_typos", c.whitelist.allowed_typos, 3},
      {"allowed_phrases", c.whitelist.allowed_phrases, 3},
      {"repo ignore_globs", c.repo_rules.ignore_globs, 19},
      {"slop_globs", c.repo_rules.slop_globs, 8},
      {"banned_dirs", c.repo_rules.banned_dirs, 6},
      {"suspicious_filenames", c.repo_rules.suspicious_filenames, 1},
      {"large_json_globs", c.repo_rules.large_json_globs, 3},
      {"allow_large_json_globs", c.repo_rules.allow_large_json_globs, 3},
      {"keywords", c.comment_policy.keywords, 13},
      {"allowed_reasons", c.flow_rules.allowed_reasons, 5},
      {"data_extensions", c.organize_rules.data_extensions, 7},
      {"script_extensions", c.organize_rules.script_extensions, 6},
      {"legacy_patterns", c.organize_rules.legacy_patterns, 8},
      {"script_directories", c.organize_rules.script_directories, 8},
      {"data_directories", c.organize_rules.data_directories, 11},
      {"organize ignore_globs", c.organize_rules.ignore_globs, 8},
  };
}

// Every other list of the default configuration must be empty.
bool other_lists_empty(const Config& c) {
  // Covers the lists absent from all_lists, so every list of the default is either counted or must
  // be empty.
  const ProfileRules& p = c.profile_defaults;
  return p.required_headings.empty() && p.banned_headings.empty() && p.template_phrases.empty() &&
         p.required_patterns.empty() && p.forbidden_patterns.empty() && c.comment_policy.ignore_globs.empty() &&
         c.comment_policy.allow_globs.empty() && c.flow_rules.ignore_globs.empty() && c.profiles.empty();
}

TEST(DefaultConfig, ListsHaveTheirSizesNoBlanksNoDuplicatesAnd355StringsInAll) {
  const Config c = Config::default_value();
  std::size_t total = 0;
  for (const NamedList& l : all_lists(c)) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.list.size(), l.size);
    // Counting entries equal to std::string() finds blank entries; the set's size matches the
    // list's size only when nothing repeats.
    EXPECT_EQ(std::count(l.list.begin(), l.list.end(), std::string()), 0);
    EXPECT_EQ(std::set<std::string>(l.list.begin(), l.list.end()).size(), l.list.size());
    total += l.list.size();
  }
  ASSERT_TRUE(c.comment_policy.ticket_reference_regex.has_value());
  // The ticket pattern counts as one more string towards the total.
  total += 1;
  EXPECT_EQ(total, 355u);
  EXPECT_TRUE(other_lists_empty(c));
}

TEST(DefaultConfig, ExactEntriesKeepTheirBytes) {
  const Config c = Config::default_value();
  const StringList& t = c.templates.ban;
  // Patterns 6/7, 8/9 and 23/24 differ only in U+2019 against U+0027.
  EXPECT_EQ(t[5], "^in today\xE2\x80\x99s fast-paced world");
  EXPECT_EQ(t[6], "^in today's fast-paced world");
  EXPECT_EQ(t[7], "^in today\xE2\x80\x99s ever-evolving world");
  EXPECT_EQ(t[8], "^in today's ever-evolving world");
  EXPECT_EQ(t[22], "\\btoday\xE2\x80\x99s fast-paced world\\b");
  EXPECT_EQ(t[23], "\\btoday's fast-paced world\\b");
  EXPECT_EQ(t[18], "\\bnot (?:just|only)\\b.+\\bbut (?:also|rather)\\b");
  EXPECT_EQ(t[21], "\\baims to explore\\b");
  EXPECT_EQ(t.back(), "\\bkey takeaways?\\b");
  const StringList& m = c.marketing_cliches.ban;
  EXPECT_EQ(m[16], "don\xE2\x80\x99t miss out");
  EXPECT_EQ(m[17], "don't miss out");
  EXPECT_EQ(c.buzzwords.throttle.front(), "delve");
  EXPECT_EQ(c.buzzwords.throttle.back(), "data-driven");
  EXPECT_EQ(c.transitions.throttle.back(), "to summarize");
  // These lists are compared whole, so both their order and their exact spelling are fixed.
  EXPECT_EQ(c.whitelist.allowed_typos, (StringList{"detmerinsitc", "analye", "parallesl"}));
  EXPECT_EQ(c.whitelist.allowed_phrases, (StringList{"and then", "just ship it", "we move on"}));
  EXPECT_EQ(c.profile_defaults.cadence_starts, (StringList{"we", "our", "quillmark"}));
  EXPECT_EQ(c.repo_rules.suspicious_filenames.front(),
            "(?i)(copy|backup|old|new|final(_?final)?|final2|\\(\\d+\\)|-draft|cleanup|helper|utils2|script_final)");
  EXPECT_EQ(c.comment_policy.ticket_reference_regex, "(?i)(ticket|issue|jira|#\\d+)");
  EXPECT_EQ(c.comment_policy.keywords.back(), "QUICK AND DIRTY");
  EXPECT_EQ(c.organize_rules.legacy_patterns.back(), "Copy of *");
}

TEST(DefaultConfig, ScalarsAndOwnDefaults) {
  const Config c = Config::default_value();
  EXPECT_EQ(c.heading_style, HeadingStyle::SentenceCase);
  EXPECT_EQ(c.quote_style, QuoteMarkStyle::Straight);
  EXPECT_EQ(c.limits, (Limits{1, 1, 0, 3, 3}));
  EXPECT_EQ(c.scores, (ScoreThresholds{3, 6}));
  EXPECT_EQ(c.whitelist, Whitelist::default_value());
  EXPECT_EQ(c.buzzwords, BuzzwordConfig::default_value());
  EXPECT_EQ(c.repo_rules, RepoRules::default_value());
  EXPECT_EQ(c.comment_policy, CommentPolicy::default_value());
  EXPECT_EQ(c.flow_rules, FlowRules::default_value());
  EXPECT_EQ(c.organize_rules, OrganizeConfig::default_value());

  // profile_defaults differs from ProfileRules' own defaults in exactly these keys.
  ProfileRules own = c.profile_defaults;
  EXPECT_EQ(own.max_sentence_length, 28u);
  EXPECT_EQ(own.max_duplicate_sentences, 1u);
  EXPECT_EQ(own.cadence_limit, 2u);
  // Resetting the three optionals and clearing the four lists must leave a default ProfileRules,
  // which shows that no other key differs.
  own.max_sentence_length.reset();
  own.max_duplicate_sentences.reset();
  own.cadence_limit.reset();
  own.call_to_action_phrases.clear();
  own.cadence_starts.clear();
  own.broad_terms.clear();
  own.confidence_phrases.clear();
  EXPECT_EQ(own, ProfileRules{});
  // These two values come from ProfileRules' own defaults, which profile_defaults keeps unchanged.
  EXPECT_EQ(ProfileRules{}.max_heading_depth, 3u);
  EXPECT_EQ(ProfileRules{}.max_bullet_items, 7u);

  const RepoRules repo = RepoRules::default_value();
  EXPECT_EQ(repo.large_json_limit_kb, 500u);
  EXPECT_TRUE(repo.duplicate_lock_check);
  const CommentPolicy comments = CommentPolicy::default_value();
  EXPECT_FALSE(comments.enabled);
  ASSERT_TRUE(comments.max_ratio.has_value());
  // Comparing the float's bit pattern checks the stored value exactly, with no tolerance.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*comments.max_ratio), 0x3D4CCCCDU);
  EXPECT_EQ(FlowRules::default_value().indirection_budget, 5u);
  EXPECT_EQ(FlowRules::default_value().duplication_min_tokens, 80u);
  const OrganizeConfig organize = OrganizeConfig::default_value();
  // The size is given directly in bytes while the kilobyte field stays unset.
  EXPECT_EQ(organize.data_file_min_size, 102400u);
  EXPECT_FALSE(organize.data_file_min_kb.has_value());
  EXPECT_TRUE(organize.check_git_status);
}

TEST(DefaultConfig, EnumNamesMatchExactly) {
  // Names must match exactly: a different capital letter or a trailing space gives nullopt, and
  // "curly" is no quote style.
  EXPECT_EQ(heading_style_from_name("any"), HeadingStyle::Any);
  EXPECT_EQ(heading_style_from_name("sentence-case"), HeadingStyle::SentenceCase);
  EXPECT_EQ(heading_style_from_name("title-case"), HeadingStyle::TitleCase);
  EXPECT_EQ(heading_style_from_name("Title-Case"), std::nullopt);
  EXPECT_EQ(heading_style_from_name("any "), std::nullopt);
  EXPECT_EQ(quote_mark_style_from_name("straight"), QuoteMarkStyle::Straight);
  EXPECT_EQ(quote_mark_style_from_name("any"), QuoteMarkStyle::Any);
  EXPECT_EQ(quote_mark_style_from_name("curly"), std::nullopt);
}

}  // namespace
}  // namespace quillmark
