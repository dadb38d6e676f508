/*
 * Drives read_config_from_value with YAML value trees built by the test_tree helpers and checks
 * its outcome in three ways. A table of bad documents pins the exact text of the first error
 * reported. A table of good documents pins which defaults fill the keys left out. A last test pins
 * how a double narrows to a float. Each table runs in one loop that labels failures with the case
 * name, and expected configs start from Config::default_value() so that each case edits only the
 * fields it expects to differ.
 */
#include "config/reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tree.hpp"

namespace quillmark {
namespace {

using namespace test_tree;

// Expected-type phrases that end the messages. COUNT is used for every unbounded count, including
// optional ones and those of flow_rules and organize_rules. COUNT32 is used only for the two
// scores thresholds, where 4294967296 is one past the top and gives a value error, not a type
// error.
constexpr const char* COUNT = "a non-negative integer up to 2^64-1";
constexpr const char* COUNT32 = "a non-negative integer up to 2^32-1";
constexpr const char* FLOAT32 = "a 32-bit floating point number";
constexpr const char* ENUM_VALUE = "a string or a tagged value naming a variant";

// Wrong kind of value for the field: a string, float, null or bool where a count is wanted yields
// for example "invalid type: floating point `2.0`, expected " plus the phrase.
std::string type_error(const std::string& found, const std::string& expected) {
  return "invalid type: " + found + ", expected " + expected;
}

// Right kind but out of range, such as a negative integer for a count or 4294967296 for a 32-bit
// count, which reads "invalid value: integer `-1`, expected ...".
std::string value_error(const std::string& found, const std::string& expected) {
  return "invalid value: " + found + ", expected " + expected;
}

// One bad document and the full error text it must produce; name serves only to label a failing
// case through SCOPED_TRACE.
struct ErrorCase {
  const char* name;
  Value document;
  std::string message;
};

TEST(ConfigReader, ReportsTheExactMessageOfTheFirstBadValue) {
  const Value bad_limits = doc("limits", "em_dashes_per_paragraph", str("x"));
  const std::vector<ErrorCase> cases = {
      // The document and its keys.
      {"sequence document", seq({str("a")}), "invalid type: sequence, expected struct Config"},
      {"string document", str("a \"q\" \\ \t\r\n\x01\x7f\xC2\x85 \xE2\x80\x99 end"),
       type_error("string \"a \\\"q\\\" \\\\ \\t\\r\\n\\u{1}\\u{7f}\\u{85} \xE2\x80\x99 end\"", "struct Config")},
      {"tagged bool document", tag("!doc", boolean(true)), type_error("boolean `true`", "struct Config")},
      {"integer top-level key", map_of({{num(1), str("x")}}), type_error("integer `1`", "field identifier")},
      {"tagged null key in a record", doc("limits", map_of({{tag("!k", null()), num(1)}})),
       type_error("unit value", "field identifier")},
      {"non-string key before an unknown key's bad value", doc("limits", map_of({{boolean(true), num(1)}})),
       type_error("boolean `true`", "field identifier")},
      {"tagged duplicate of a top-level key", map_of({{str("limits"), null()}, {tag("!t", str("limits")), null()}}),
       "duplicate field `limits`"},
      {"tagged duplicate inside a record",
       doc("limits",
           map_of({{str("em_dashes_per_paragraph"), num(1)}, {tag("!t", str("em_dashes_per_paragraph")), num(2)}})),
       "duplicate field `em_dashes_per_paragraph`"},
      {"first bad value wins (limits first)", map({{"limits", seq({})}, {"scores", num(5)}}),
       "invalid type: sequence, expected struct Limits"},
      {"first bad value wins (scores first)", map({{"scores", num(5)}, {"limits", seq({})}}),
       "invalid type: integer `5`, expected struct ScoreThresholds"},

      // Records given as something other than a mapping or null.
      {"limits as sequence", doc("limits", seq({})), "invalid type: sequence, expected struct Limits"},
      {"limits as integer", doc("limits", num(5)), "invalid type: integer `5`, expected struct Limits"},
      {"tagged sequence record", doc("limits", tag("!x", seq({}))), "invalid type: sequence, expected struct Limits"},
      {"puffery as phrases", doc("puffery", seq({str("a")})), "invalid type: sequence, expected struct PhraseList"},
      {"buzzwords as phrases", doc("buzzwords", seq({str("a")})),
       "invalid type: sequence, expected struct BuzzwordConfig"},
      {"whitelist as string", doc("whitelist", str("w")), type_error(R"(string "w")", "struct Whitelist")},
      {"profile_defaults as bool", doc("profile_defaults", boolean(false)),
       type_error("boolean `false`", "struct ProfileRules")},
      {"repo_rules as sequence", doc("repo_rules", seq({})), "invalid type: sequence, expected struct RepoRules"},
      {"comment_policy as integer", doc("comment_policy", num(1)), type_error("integer `1`", "struct CommentPolicy")},
      {"flow_rules as float", doc("flow_rules", flt(1.5)), type_error("floating point `1.5`", "struct FlowRules")},
      {"organize_rules as string", doc("organize_rules", str("")), type_error(R"(string "")", "struct OrganizeConfig")},

      // Counts.
      {"negative count", doc("limits", "em_dashes_per_paragraph", neg(-1)), value_error("integer `-1`", COUNT)},
      {"float count", doc("limits", "em_dashes_per_paragraph", flt(2.0)), type_error("floating point `2.0`", COUNT)},
      {"null count", doc("limits", "em_dashes_per_paragraph", null()), type_error("unit value", COUNT)},
      {"string count", doc("limits", "em_dashes_per_paragraph", str("3")), type_error(R"(string "3")", COUNT)},
      {"sequence count", doc("limits", "bold_spans_per_paragraph", seq({})), type_error("sequence", COUNT)},
      {"32-bit count too large", doc("scores", "warn_threshold_per_100w", num(4294967296ULL)),
       value_error("integer `4294967296`", COUNT32)},
      {"32-bit count negative", doc("scores", "fail_threshold_per_100w", neg(-7)),
       value_error("integer `-7`", COUNT32)},
      {"32-bit count as map", doc("scores", "fail_threshold_per_100w", map({})), type_error("map", COUNT32)},
      {"optional count negative", doc("profile_defaults", "max_headings", neg(-2)), value_error("integer `-2`", COUNT)},
      {"optional count as bool", doc("profile_defaults", "cadence_limit", boolean(true)),
       type_error("boolean `true`", COUNT)},
      {"tagged null optional count", doc("profile_defaults", "max_headings", tag("!n", null())),
       type_error("unit value", COUNT)},
      {"negative tool-policy count", doc("flow_rules", "min_steps", neg(-1)), value_error("integer `-1`", COUNT)},
      {"fractional tool-policy count", doc("flow_rules", "min_steps", flt(2.5)),
       type_error("floating point `2.5`", COUNT)},
      {"negative 64-bit count", doc("organize_rules", "data_file_min_size", neg(-5)),
       value_error("integer `-5`", COUNT)},
      {"null 64-bit count", doc("organize_rules", "data_file_min_size", null()), type_error("unit value", COUNT)},

      // Floating point phrases.
      {"large float", doc("limits", "connectors_per_sentence", flt(1e20)),
       type_error("floating point `100000000000000000000.0`", COUNT)},
      {"small float", doc("limits", "connectors_per_sentence", flt(0.1)), type_error("floating point `0.1`", COUNT)},
      {"large float with few digits", doc("limits", "connectors_per_sentence", flt(1e23)),
       type_error("floating point `100000000000000000000000.0`", COUNT)},
      {"large float with many digits", doc("limits", "connectors_per_sentence", flt(std::ldexp(1.0, 70))),
       type_error("floating point `1180591620717411300000.0`", COUNT)},
      {"tiny float", doc("limits", "connectors_per_sentence", flt(-1.5e-7)),
       type_error("floating point `-0.00000015`", COUNT)},
      {"negative zero", doc("limits", "connectors_per_sentence", flt(-0.0)),
       type_error("floating point `-0.0`", COUNT)},
      {"NaN", doc("limits", "connectors_per_sentence", flt(std::nan(""))), type_error("floating point `NaN`", COUNT)},
      {"infinity", doc("limits", "connectors_per_sentence", flt(INFINITY)), type_error("floating point `inf`", COUNT)},
      {"negative infinity", doc("limits", "connectors_per_sentence", flt(-INFINITY)),
       type_error("floating point `-inf`", COUNT)},

      // Booleans, strings and lists.
      {"null boolean", doc("profile_defaults", "forbid_rhetorical_headings", null()),
       type_error("unit value", "a boolean")},
      {"quoted boolean", doc("comment_policy", "enabled", str("true")), type_error(R"(string "true")", "a boolean")},
      {"ban as string", doc("puffery", "ban", str("hype")), type_error(R"(string "hype")", "a sequence")},
      {"ban with an integer", doc("puffery", "ban", seq({str("ok"), num(42)})),
       "invalid type: integer `42`, expected a string"},
      {"ban with a null", doc("puffery", "ban", seq({null()})), "invalid type: unit value, expected a string"},
      {"list with a sequence", doc("whitelist", "allowed_phrases", seq({seq({})})), type_error("sequence", "a string")},
      {"list as map", doc("repo_rules", "slop_globs", map({})), type_error("map", "a sequence")},
      {"tagged null regex", doc("comment_policy", "ticket_reference_regex", tag("!r", null())),
       type_error("unit value", "a string")},
      {"max_ratio as string", doc("comment_policy", "max_ratio", str("0.1")), type_error(R"(string "0.1")", FLOAT32)},
      {"max_ratio as bool", doc("comment_policy", "max_ratio", boolean(false)), type_error("boolean `false`", FLOAT32)},

      // Enums.
      {"heading style wrong case", doc("heading_style", str("Title-Case")),
       "unknown variant `Title-Case`, expected one of `any`, `sentence-case`, `title-case`"},
      {"quote style unknown", doc("quote_style", str("curly")),
       "unknown variant `curly`, expected `any` or `straight`"},
      {"unknown variant is not escaped", doc("quote_style", str("a\"b")),
       "unknown variant `a\"b`, expected `any` or `straight`"},
      {"tagged variant with a value", doc("heading_style", tag("!title-case", num(5))),
       "invalid type: integer `5`, expected unit"},
      {"tagged variant with a tagged null", doc("heading_style", tag("!title-case", tag("!x", null()))),
       "invalid type: enum, expected unit"},
      {"unknown tag wins over the value", doc("heading_style", tag("!loud", num(5))),
       "unknown variant `loud`, expected one of `any`, `sentence-case`, `title-case`"},
      {"bare exclamation tag", doc("quote_style", tag("!", null())),
       "unknown variant `!`, expected `any` or `straight`"},
      {"null heading style", doc("heading_style", null()), type_error("unit value", ENUM_VALUE)},
      {"integer quote style", doc("quote_style", num(1)), type_error("integer `1`", ENUM_VALUE)},
      {"map heading style", doc("heading_style", map({{"title-case", null()}})), type_error("map", ENUM_VALUE)},

      // Profiles.
      {"profiles as map", doc("profiles", map({})), "invalid type: map, expected a sequence"},
      {"profiles as string", doc("profiles", str("docs")), type_error(R"(string "docs")", "a sequence")},
      {"second profile not a record", doc("profiles", seq({map({{"name", str("a")}}), num(5)})),
       "invalid type: integer `5`, expected struct ProfileConfig"},
      {"null profile name", doc("profiles", seq({map({{"name", null()}})})),
       "invalid type: unit value, expected a string"},
      {"tagged null extends", doc("profiles", seq({map({{"extends", tag("!e", null())}})})),
       "invalid type: unit value, expected a string"},
      {"bad value in a profile's rules", doc("profiles", seq({map({{"rules", map({{"max_bullet_items", neg(-3)}})}})})),
       value_error("integer `-3`", COUNT)},
      {"profile rules as sequence", doc("profiles", seq({map({{"rules", seq({})}})})),
       "invalid type: sequence, expected struct ProfileRules"},
  };
  for (const ErrorCase& c : cases) {
    // SCOPED_TRACE adds the case name to every failure reported in this iteration, since all cases
    // share one test.
    SCOPED_TRACE(c.name);
    // The reader reports only the first failure it meets in document order: the two "first bad
    // value wins" cases differ only in key order and expect different messages.
    auto result = read_config_from_value(c.document);
    // ASSERT_FALSE returns from the whole test, so a case that unexpectedly parses hides every
    // later case until it passes.
    ASSERT_FALSE(result.ok());
    // Messages are compared in full. Floats print in plain decimal, never in exponent form, with
    // .0 on whole numbers: 1e20 gives 100000000000000000000.0 and -1.5e-7 gives -0.00000015. 2^70,
    // exactly 1180591620717411303424, prints as 1180591620717411300000.0, keeping 17 significant
    // digits and padding with zeros. NaN and the infinities print as NaN, inf and -inf.
    EXPECT_EQ(result.error().message, c.message);
  }
}

// A document the reader must accept; name labels it in SCOPED_TRACE.
struct DefaultingCase {
  const char* name;
  Value document;
  // Turns Config::default_value() into the expected result.
  std::function<void(Config&)> expect;
};

TEST(ConfigReader, FillsLeftOutKeysFromTheRightDefaults) {
  // For documents whose keys are all ignored or yield the defaults, so the result must equal
  // Config::default_value() exactly.
  const auto unchanged = [](Config&) {};
  // Where missing keys come from depends on what is given. A record left out keeps its part of
  // Config::default_value(), but a record that is present takes its missing fields from its own
  // type's defaults, which can differ. Puffery given as {} or null ends with an empty ban list and
  // profile_defaults falls back to ProfileRules{}, while transitions falls back to
  // BuzzwordConfig::default_value() and repo_rules as {} or null changes nothing. Keys match
  // exactly, including case and trailing blanks, and the `<<` merge key is not expanded.
  const std::vector<DefaultingCase> cases = {
      {"empty mapping", map({}), unchanged},
      {"null document", null(), unchanged},
      {"tagged null document", tag("!cfg", null()), unchanged},
      {"only an unknown key", doc("colour", str("blue")), unchanged},
      {"capitalised key is unknown", doc("Limits", num(-1)), unchanged},
      {"key with a trailing blank is unknown", doc("limits ", seq({})), unchanged},
      {"unknown key's value is never examined", doc("merge", seq({neg(-1), map_of({{num(1), null()}})})), unchanged},
      {"key of another record is unknown", doc("flow_rules", "slop_globs", num(5)), unchanged},
      {"other letter case inside a record", doc("organize_rules", "Check_Git_Status", boolean(false)), unchanged},
      {"merge key is an ordinary unknown key", doc("<<", map({{"limits", num(3)}})), unchanged},

      {"one limit given", doc("limits", "em_dashes_per_paragraph", num(2)),
       [](Config& c) {
         // Written positionally, so this case depends on the field order of Limits and on the
         // defaults the reader fills into the four fields not given.
         c.limits = Limits{2, 1, 0, 3, 3};
       }},
      {"tags removed from records and counts",
       doc("limits", tag("!l", map({{"rule_of_three_per_paragraph", tag("!n", num(4))}}))),
       [](Config& c) { c.limits.rule_of_three_per_paragraph = 4; }},
      {"largest 32-bit count", doc("scores", "warn_threshold_per_100w", num(4294967295ULL)),
       [](Config& c) { c.scores.warn_threshold_per_100w = 4294967295U; }},

      {"puffery as empty mapping", doc("puffery", map({})), [](Config& c) { c.puffery.ban.clear(); }},
      {"puffery as null", doc("puffery", null()), [](Config& c) { c.puffery.ban.clear(); }},
      {"puffery ban as null", doc("puffery", "ban", null()), [](Config& c) { c.puffery.ban.clear(); }},
      {"ban keeps order and duplicates", doc("weasel", "ban", seq({str("b"), tag("!s", str("a")), str("b")})),
       [](Config& c) {
         // Tags on list items are dropped and the list is taken as given, with no sorting and no
         // removal of the repeated "b".
         c.weasel.ban = {"b", "a", "b"};
       }},
      {"transitions as empty mapping", doc("transitions", map({})),
       [](Config& c) { c.transitions = BuzzwordConfig::default_value(); }},
      {"transitions as null", doc("transitions", null()),
       [](Config& c) { c.transitions = BuzzwordConfig::default_value(); }},
      {"transitions with another key", doc("transitions", "words", seq({})),
       [](Config& c) { c.transitions = BuzzwordConfig::default_value(); }},
      {"transitions throttle empty", doc("transitions", "throttle", seq({})),
       [](Config& c) { c.transitions.throttle.clear(); }},
      {"whitelist with one list", doc("whitelist", "allowed_typos", seq({str("teh")})),
       [](Config& c) { c.whitelist.allowed_typos = {"teh"}; }},

      {"profile_defaults with a null optional count", doc("profile_defaults", "max_sentence_length", null()),
       [](Config& c) { c.profile_defaults = ProfileRules{}; }},
      {"profile_defaults with only max_headings 0", doc("profile_defaults", "max_headings", num(0)),
       [](Config& c) {
         // Giving profile_defaults at all replaces the whole record with ProfileRules{}, so the
         // expectation starts from there rather than from the config default; max_headings 0 is
         // kept as a real value.
         c.profile_defaults = ProfileRules{};
         c.profile_defaults.max_headings = 0;
       }},
      {"null max_heading_depth is none", doc("profile_defaults", "max_heading_depth", null()),
       [](Config& c) {
         // A null for an optional field yields none even where the record default holds a value;
         // reset() states that outcome explicitly.
         c.profile_defaults = ProfileRules{};
         c.profile_defaults.max_heading_depth.reset();
       }},
      {"booleans accepted",
       doc("profile_defaults",
           map({{"forbid_rhetorical_headings", boolean(false)}, {"enable_triad_slop", boolean(true)}})),
       [](Config& c) {
         // Only forbid_rhetorical_headings is edited, so enable_triad_slop set to true must
         // already be the ProfileRules{} value.
         c.profile_defaults = ProfileRules{};
         c.profile_defaults.forbid_rhetorical_headings = false;
       }},

      {"heading style string", doc("heading_style", str("title-case")),
       [](Config& c) { c.heading_style = HeadingStyle::TitleCase; }},
      {"heading style tag with null", doc("heading_style", tag("!title-case", null())),
       [](Config& c) { c.heading_style = HeadingStyle::TitleCase; }},
      {"quote style any", doc("quote_style", str("any")), [](Config& c) { c.quote_style = QuoteMarkStyle::Any; }},

      {"profiles as null", doc("profiles", null()), unchanged},
      {"one null profile", doc("profiles", seq({null()})), [](Config& c) { c.profiles = {ProfileConfig{}}; }},
      {"profiles in order with their own defaults",
       doc("profiles",
           seq({map({{"globs", seq({str("docs/**")})}, {"extends", null()}}),
                map({{"name", str("blog")}, {"extends", str("docs")}, {"rules", map({{"max_headings", num(4)}})}})})),
       [](Config& c) {
         // Each profile starts from ProfileConfig{}. A null extends stays empty, an unnamed
         // profile keeps the default name, and the rules key changes only max_headings on top of
         // the ProfileRules defaults. The sequence order is kept.
         ProfileConfig first;
         first.globs = {"docs/**"};
         ProfileConfig second;
         second.name = "blog";
         second.extends = "docs";
         second.rules.max_headings = 4;
         c.profiles = {first, second};
       }},

      {"repo_rules as null", doc("repo_rules", null()), unchanged},
      {"repo_rules as empty mapping", doc("repo_rules", map({})), unchanged},
      {"repo_rules with empty slop globs", doc("repo_rules", "slop_globs", seq({})),
       [](Config& c) { c.repo_rules.slop_globs.clear(); }},
      {"large_json_limit_kb null is none", doc("repo_rules", "large_json_limit_kb", null()),
       [](Config& c) { c.repo_rules.large_json_limit_kb.reset(); }},
      {"max_ratio integer", doc("comment_policy", "max_ratio", num(1)),
       [](Config& c) { c.comment_policy.max_ratio = 1.0f; }},
      {"max_ratio negative integer", doc("comment_policy", "max_ratio", neg(-3)),
       [](Config& c) { c.comment_policy.max_ratio = -3.0f; }},
      {"max_ratio float", doc("comment_policy", "max_ratio", flt(0.1)),
       [](Config& c) { c.comment_policy.max_ratio = 0.1f; }},
      {"max_ratio past the float range", doc("comment_policy", "max_ratio", flt(-1e300)),
       [](Config& c) { c.comment_policy.max_ratio = -std::numeric_limits<float>::infinity(); }},
      {"max_ratio null", doc("comment_policy", "max_ratio", null()),
       [](Config& c) { c.comment_policy.max_ratio.reset(); }},
      {"uncompilable regex kept", doc("comment_policy", "ticket_reference_regex", str("(")),
       [](Config& c) { c.comment_policy.ticket_reference_regex = "("; }},
      {"null regex is none", doc("comment_policy", "ticket_reference_regex", null()),
       [](Config& c) { c.comment_policy.ticket_reference_regex.reset(); }},
      {"max_steps zero", doc("flow_rules", "max_steps", num(0)), [](Config& c) { c.flow_rules.max_steps = 0; }},
      {"data_file_min_kb alone", doc("organize_rules", "data_file_min_kb", num(10)),
       [](Config& c) { c.organize_rules.data_file_min_kb = 10; }},
  };
  for (const DefaultingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_config_from_value(c.document);
    // The streamed message is evaluated only when the assertion fails, so error() is read only on
    // a failed result, and the failure shows the reader's own text.
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The expected config starts from the full defaults and the case edits only the fields it
    // expects to change.
    Config expected = Config::default_value();
    c.expect(expected);
    // EXPECT_TRUE on == is used rather than EXPECT_EQ, so a mismatch reports only the case name
    // and not the two configs.
    EXPECT_TRUE(result.value() == expected);
  }
}

TEST(ConfigReader, FloatRoundingKeepsTheNearestSingle) {
  // Just below the midpoint between the largest float and 2^128 stays finite.
  const double just_below = std::ldexp(1.0, 128) - std::ldexp(1.0, 103) - std::ldexp(1.0, 75);
  // The largest float is 2^128 - 2^104 and the next step would be 2^128, so their midpoint is
  // 2^128 - 2^103. just_below sits 2^75 under that midpoint and is still exact in a double (bits
  // 127 to 75 span 53 bits), so round-to-nearest gives max. 2^128 itself is past the midpoint and
  // becomes infinity rather than an error. 0.05 has no exact float, so its expected single is
  // given by bit pattern to check the exact rounding.
  for (const auto& [input, expected] :
       std::vector<std::pair<double, float>>{{just_below, std::numeric_limits<float>::max()},
                                             {std::ldexp(1.0, 128), std::numeric_limits<float>::infinity()},
                                             {0.05, std::bit_cast<float>(0x3D4CCCCDU)}}) {
    auto result = read_config_from_value(doc("comment_policy", "max_ratio", flt(input)));
    ASSERT_TRUE(result.ok());
    // Compares the optional result with a plain float, and an empty optional compares unequal, so
    // none would fail here too. The input double is streamed to show which row failed.
    EXPECT_EQ(result->comment_policy.max_ratio, expected) << input;
  }
}

}  // namespace
}  // namespace quillmark
