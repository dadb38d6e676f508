/*
 * Tests the YAML reader's parse by comparing what it returns with expected Value trees and error
 * messages. PrintTo gives gtest a flow-style rendering of Value, so a failed EXPECT_EQ shows both
 * trees. parse_ok and parse_error wrap parse: each records a failure when the result is the wrong
 * kind, then returns an empty Value or an empty string so the test can go on. The cases cover
 * core-schema scalar resolution, tags, aliases, the limits on expansion, value count and nesting,
 * duplicate keys, the one-document rule, the byte order mark, error positions and truncated input.
 */
#include "yaml/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quillmark::yaml {

// Readable failure output: a compact flow-style rendering.
void PrintTo(const Value& v, std::ostream* os) {
  // Recurses through sequences, mappings and tagged values. A ", " follows every item and pair,
  // the last one included, so a sequence of 1 and 2 prints as "[1, 2, ]".
  switch (v.kind()) {
    case Value::Kind::Null:
      *os << "null";
      break;
    case Value::Kind::Bool:
      *os << (v.as_bool() ? "true" : "false");
      break;
    case Value::Kind::UInt:
      *os << v.as_uint();
      break;
    case Value::Kind::Int:
      *os << v.as_int();
      break;
    case Value::Kind::Float:
      *os << "float(" << v.as_float() << ")";
      break;
    case Value::Kind::String:
      *os << '"' << v.as_string() << '"';
      break;
    case Value::Kind::Sequence:
      *os << "[";
      for (const Value& item : v.items()) {
        PrintTo(item, os);
        *os << ", ";
      }
      *os << "]";
      break;
    case Value::Kind::Mapping:
      *os << "{";
      for (const auto& [key, value] : v.pairs()) {
        PrintTo(key, os);
        *os << ": ";
        PrintTo(value, os);
        *os << ", ";
      }
      *os << "}";
      break;
    // The tag prints before its inner value, so a tagged uint prints as "!x 12".
    case Value::Kind::Tagged:
      *os << v.tag() << " ";
      PrintTo(v.inner(), os);
      break;
  }
}

namespace {

// When parsing fails, the test is marked failed but a null Value is still returned, so the
// comparison that follows runs and prints both sides.
Value parse_ok(const std::string& text) {
  auto r = parse(text);
  // r.error() is read only when the parse failed, since the conditional guards it.
  EXPECT_TRUE(r.ok()) << "text: " << text << "\nerror: " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : Value();
}

// Returns the message, or an empty string when the text was wrongly accepted. Calling find on that
// empty string gives npos, so callers' substring checks fail as well.
std::string parse_error(const std::string& text) {
  auto r = parse(text);
  EXPECT_FALSE(r.ok()) << "text should be refused: " << text;
  return r.ok() ? "" : r.error();
}

// Builds a mapping of one pair with a string key, the shape most expectations below need.
Value map1(const std::string& key, Value v) { return Value::mapping({{Value::string(key), std::move(v)}}); }

// A depth of 3 gives "[[[]]]": flow sequences nested depth levels deep, the innermost one empty.
std::string nested_flow(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlReader, PlainScalarsFollowTheCoreSchema) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    Value expected;
  };
  // Only lowercase, capitalized or all-caps spellings resolve to null, bool or .inf; mixed forms
  // such as "nULL" stay strings. An integer that fits in 64 unsigned bits becomes uint, and "-0"
  // also gives uint 0. Negatives down to INT64_MIN become integer, and larger magnitudes become
  // the nearest double. Quoted and block scalars stay strings here.
  const std::vector<Case> cases = {
      {"~", Value::null()},
      {"null", Value::null()},
      {"Null", Value::null()},
      {"NULL", Value::null()},
      {"a:", map1("a", Value::null())},
      {"nULL", Value::string("nULL")},
      {"true", Value::boolean(true)},
      {"True", Value::boolean(true)},
      {"TRUE", Value::boolean(true)},
      {"false", Value::boolean(false)},
      {"False", Value::boolean(false)},
      {"FALSE", Value::boolean(false)},
      {"yes", Value::string("yes")},
      {"on", Value::string("on")},
      {"tRUE", Value::string("tRUE")},
      {"0", Value::uint(0)},
      {"-0", Value::uint(0)},
      {"+12", Value::uint(12)},
      {"010", Value::uint(10)},
      {"-42", Value::integer(-42)},
      {"18446744073709551615", Value::uint(18446744073709551615ULL)},
      {"18446744073709551616", Value::floating(18446744073709551616.0)},
      {"-9223372036854775808", Value::integer(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", Value::floating(-9223372036854775809.0)},
      {"0x1F", Value::uint(31)},
      {"0xff", Value::uint(255)},
      {"0o17", Value::uint(15)},
      {"0x10000000000000000", Value::floating(18446744073709551616.0)},
      // Too long for 64 bits: the nearest double, not digit-by-digit accumulation.
      {"19375614853192538153111149035887868", Value::floating(19375614853192538153111149035887868.0)},
      {"-19375614853192538153111149035887868", Value::floating(-19375614853192538153111149035887868.0)},
      {"0x10000000000000801", Value::floating(18446744073709555712.0)},
      {"0o2000000000000000004001", Value::floating(18446744073709555712.0)},
      {"0o18", Value::string("0o18")},
      {"0x", Value::string("0x")},
      {"-0x10", Value::string("-0x10")},
      {"0b101", Value::string("0b101")},
      {"1_000", Value::string("1_000")},
      {"1.5", Value::floating(1.5)},
      {"-2.25", Value::floating(-2.25)},
      {"+.5", Value::floating(0.5)},
      {"1.", Value::floating(1.0)},
      {"1e3", Value::floating(1000.0)},
      {"2.5E-1", Value::floating(0.25)},
      {"1e999", Value::floating(inf)},
      {"-1e999", Value::floating(-inf)},
      {"1e-999", Value::floating(0.0)},
      {".inf", Value::floating(inf)},
      {"+.Inf", Value::floating(inf)},
      {"-.INF", Value::floating(-inf)},
      {".iNf", Value::string(".iNf")},
      {".", Value::string(".")},
      {"1e", Value::string("1e")},
      {"e5", Value::string("e5")},
      {"1.2.3", Value::string("1.2.3")},
      {"<<", Value::string("<<")},
      {"hello world", Value::string("hello world")},
      {"'true'", Value::string("true")},
      {"\"12\"", Value::string("12")},
      {"'~'", Value::string("~")},
      {"''", Value::string("")},
      {"|\n  1.5\n", Value::string("1.5\n")},
      {">-\n  null\n", Value::string("null")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ok(c.text), c.expected) << "text: " << c.text;
  }
  // NaN never compares equal to itself, so NaN spellings are checked by kind and isnan instead of
  // through the table. The signed "-.nan" is expected to stay a string.
  for (const char* nan : {".nan", ".NaN", ".NAN"}) {
    Value v = parse_ok(nan);
    ASSERT_EQ(v.kind(), Value::Kind::Float) << nan;
    EXPECT_TRUE(std::isnan(v.as_float())) << nan;
  }
  EXPECT_EQ(parse_ok("-.nan"), Value::string("-.nan"));
}

TEST(YamlReader, StandardTagsChooseTheKindAndOtherTagsAreKept) {
  struct Case {
    const char* text;
    Value expected;
  };
  // A !! tag forces the kind and converts quoted text, so "7" becomes uint 7. A lone "!" makes the
  // scalar a string. Any other tag wraps the resolved value in a tagged Value. %TAG handles, the
  // !<...> verbatim form and !!binary are expanded to the full tag.
  const std::vector<Case> cases = {
      {"!!str 5", Value::string("5")},
      {"!!str true", Value::string("true")},
      {"!!str", Value::string("")},
      {"!!int \"7\"", Value::uint(7)},
      {"!!float 3", Value::floating(3.0)},
      {"!!float '2.5'", Value::floating(2.5)},
      {"!!bool 'TRUE'", Value::boolean(true)},
      {"!!null ''", Value::null()},
      {"! 12", Value::string("12")},
      {"!!seq [1]", Value::sequence({Value::uint(1)})},
      {"!!map {a: 1}", map1("a", Value::uint(1))},
      {"!title-case", Value::tagged("!title-case", Value::null())},
      {"!x 12", Value::tagged("!x", Value::uint(12))},
      {"!x '12'", Value::tagged("!x", Value::string("12"))},
      {"!x [a]", Value::tagged("!x", Value::sequence({Value::string("a")}))},
      {"!<tag:example.com,2024:t> {}", Value::tagged("tag:example.com,2024:t", Value::mapping({}))},
      {"%TAG !e! tag:example.com,2024:\n---\n!e!t 1", Value::tagged("tag:example.com,2024:t", Value::uint(1))},
      {"!!binary aGk=", Value::tagged("tag:yaml.org,2002:binary", Value::string("aGk="))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ok(c.text), c.expected) << "text: " << c.text;
  }
  // A tag with nothing after it tags a null value.
  EXPECT_EQ(parse_ok("heading_style: !sentence-case\n"),
            map1("heading_style", Value::tagged("!sentence-case", Value())));

  struct Bad {
    const char* text;
    const char* message;
  };
  // Messages are matched as substrings; the first two also carry the position of the tagged node.
  const std::vector<Bad> bad = {
      {"!!int abc", "`abc` is not an integer (tag !!int) at line 1 column 1"},
      {"a:\n  !!int '-0x10'", "`-0x10` is not an integer (tag !!int) at line 2 column 3"},
      {"!!int 99999999999999999999", "`99999999999999999999` is not an integer that fits in 64 bits (tag !!int)"},
      {"!!float x", "`x` is not a float (tag !!float)"},
      {"!!bool yes", "`yes` is not a boolean (tag !!bool)"},
      {"!!null 0", "`0` is not null (tag !!null)"},
      {"!!seq a", "tag !!seq cannot be used on a scalar"},
      {"!!str [1]", "tag !!str cannot be used on a sequence"},
      {"!!seq {a: 1}", "tag !!seq cannot be used on a mapping"},
  };
  for (const Bad& b : bad) {
    // parse_error is called a second time only to print the message; if the text was accepted,
    // this second call records one more failure.
    EXPECT_NE(parse_error(b.text).find(b.message), std::string::npos) << b.text << " -> " << parse_error(b.text);
  }
}

TEST(YamlReader, MergeKeyIsAnOrdinaryKeyAndKeyOrderIsKept) {
  // "<<" gets no merge treatment: the mapping keeps a "<<" key whose value is a copy of the
  // anchored mapping, and the pairs keep their text order.
  Value v = parse_ok("base: &b {x: 1}\nother:\n  <<: *b\n  y: 2\n");
  const Value expected = Value::mapping({
      {Value::string("base"), map1("x", Value::uint(1))},
      {Value::string("other"),
       Value::mapping({{Value::string("<<"), map1("x", Value::uint(1))}, {Value::string("y"), Value::uint(2)}})},
  });
  EXPECT_EQ(v, expected);
}

TEST(YamlReader, AliasesStandForCopiesOfTheirAnchoredValue) {
  Value v = parse_ok(
      "words: &w [alpha, beta]\n"
      "n: &n 3\n"
      "again: *w\n"
      "nested: {list: *w, count: *n}\n"
      "n2: &n 4\n"  // a redefined anchor: later aliases see the new value
      "last: *n\n");
  // Each alias yields a full copy of its anchored value, so the expected tree simply repeats words
  // and 3.
  const Value words = Value::sequence({Value::string("alpha"), Value::string("beta")});
  const Value expected = Value::mapping({
      {Value::string("words"), words},
      {Value::string("n"), Value::uint(3)},
      {Value::string("again"), words},
      {Value::string("nested"),
       Value::mapping({{Value::string("list"), words}, {Value::string("count"), Value::uint(3)}})},
      {Value::string("n2"), Value::uint(4)},
      {Value::string("last"), Value::uint(4)},
  });
  EXPECT_EQ(v, expected);

  // Anchors inside an anchored node stay usable: *inner names the inner sequence, and *outer names
  // the whole mapping around it.
  Value nested = parse_ok("a: &outer {b: &inner [1, 2]}\nc: *inner\nd: *outer\n");
  const Value inner = Value::sequence({Value::uint(1), Value::uint(2)});
  EXPECT_EQ(nested.pairs()[1].second, inner);
  EXPECT_EQ(nested.pairs()[2].second, map1("b", inner));

  // An alias names the latest definition of its anchor in the text.
  EXPECT_EQ(parse_ok("- &a [&a 1, *a]\n- *a\n"),
            Value::sequence({Value::sequence({Value::uint(1), Value::uint(1)}), Value::uint(1)}));

  // The column is where "*nope" starts: column 4.
  EXPECT_EQ(parse_error("a: *nope\n"), "unknown alias `*nope` at line 1 column 4");
  // Here the alias appears inside the very node its anchor is still building, and the reader
  // refuses it.
  EXPECT_NE(parse_error("a: &x [1, *x]\n").find("alias `*x` refers to a node that contains it"), std::string::npos);
}

TEST(YamlReader, AliasExpansionIsBounded) {
  // Each level holds ten aliases of the level before it, so a9 alone would expand to 10^10
  // scalars, far past the 1000000-node limit.
  std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) laughs += (k ? ", " : "") + prev;
    laughs += "]\n";
  }
  EXPECT_NE(parse_error(laughs).find("alias expansion exceeds the limit of 1000000 nodes"), std::string::npos);

  // Few nodes but a lot of copied text.
  std::string big = "s: &s '" + std::string(1 << 20, 'x') + "'\nl: [";
  for (int k = 0; k < 80; ++k) big += "*s, ";
  big += "]\n";
  EXPECT_NE(parse_error(big).find("alias expansion exceeds the limit of"), std::string::npos);
}

// The values the text holds are counted as the parse goes, before the tree is made: a sequence
// of MAX_VALUES - 1 scalars (with the sequence itself, MAX_VALUES values) is read; with one
// scalar more, the sequence, which is finished last, is the value too many.
TEST(YamlReader, ValuesAreBounded) {
  std::string flow = "[";
  // The loop appends MAX_VALUES - 1 "a," items, and the comma before the closing "]" is accepted.
  for (std::size_t i = 0; i + 1 < MAX_VALUES; ++i) flow += "a,";
  const Value read = parse_ok(flow + "]");
  EXPECT_EQ(read.items().size(), MAX_VALUES - 1);
  EXPECT_EQ(parse_error(flow + "b]"),
            "the YAML document holds more than " + std::to_string(MAX_VALUES) + " values at line 1 column 1");
}

TEST(YamlReader, DuplicateKeysAreRefusedByResolvedValue) {
  // Keys are compared after resolution. "1" and "0x1" are both uint 1, "~" and "null" are both
  // null, and plain and quoted "a" are the same string. The pairs .nan/.NaN and 0.0/-0.0 collide
  // as well. Each message names the later key by its own text and position, except for a
  // non-scalar key such as [1, 0x2], which is named by position only.
  EXPECT_EQ(parse_error("limits:\n  a: 1\nscores: {}\nlimits: 2\n"),
            "duplicate key `limits` in a mapping at line 4 column 1");
  EXPECT_EQ(parse_error("1: a\n0x1: b\n"), "duplicate key `0x1` in a mapping at line 2 column 1");
  EXPECT_EQ(parse_error("{a: 1, 'a': 2}"), "duplicate key `a` in a mapping at line 1 column 8");
  EXPECT_NE(parse_error("~: 1\nnull: 2\n").find("duplicate key `null`"), std::string::npos);
  EXPECT_NE(parse_error("? [1, 2]\n: a\n? [1, 0x2]\n: b\n").find("duplicate key in a mapping at line 3 column 3"),
            std::string::npos);
  // The alias *k resolves to the string x, which is already a key in this mapping, and the message
  // names the key by its alias text.
  EXPECT_NE(parse_error("k: &k x\nm: {x: 1, *k : 2}\n").find("duplicate key `*k`"), std::string::npos);
  EXPECT_NE(parse_error(".nan: 1\n.NaN: 2\n").find("duplicate key"), std::string::npos);
  EXPECT_NE(parse_error("0.0: 1\n-0.0: 2\n").find("duplicate key"), std::string::npos);

  // Equal-looking texts of different kinds, and equal keys in different mappings, are fine.
  for (const char* ok : {"1: a\n'1': b\n", "1: a\n1.0: b\n", "!t 1: a\n1: b\n", "a: {x: 1}\nb: {x: 2}\n",
                         "true: a\n'true': b\n", "? [1, 2]\n: a\n? [2, 1]\n: b\n"}) {
    EXPECT_TRUE(parse(ok).ok()) << ok;
  }
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  EXPECT_EQ(parse_ok(many).pairs().size(), 5000u);
  EXPECT_EQ(parse_error(many + "0x10: x\nk16: y\n"), "duplicate key `k16` in a mapping at line 5002 column 1");
}

TEST(YamlReader, NestingIsLimitedTo128Levels) {
  // MAX_DEPTH levels parse. The loop follows the first item downward, counting each sequence, and
  // stops at the empty innermost one.
  Value v = parse_ok(nested_flow(MAX_DEPTH));
  int depth = 0;
  for (const Value* p = &v; p->kind() == Value::Kind::Sequence; p = p->items().empty() ? nullptr : &p->items()[0]) {
    ++depth;
    if (p->items().empty()) break;
  }
  EXPECT_EQ(depth, MAX_DEPTH);
  // One level more fails at column 129, the bracket that opens level 129.
  EXPECT_EQ(parse_error(nested_flow(MAX_DEPTH + 1)), "nesting deeper than 128 levels at line 1 column 129");

  std::string block;
  for (int i = 0; i <= MAX_DEPTH; ++i) block += std::string(i, ' ') + "k:\n";
  EXPECT_NE(parse_error(block).find("nesting deeper than 128 levels at line 129 column 1"), std::string::npos);
  // 100000 unclosed brackets are refused for their depth rather than for reaching the end of
  // input.
  EXPECT_NE(parse_error(std::string(100000, '[')).find("nesting deeper than 128 levels"), std::string::npos);

  // An alias cannot carry the tree past the limit either.
  const std::string deep_alias =
      "a: &a " + nested_flow(100) + "\nb: " + std::string(28, '[') + "*a" + std::string(28, ']') + "\n";
  EXPECT_NE(parse_error(deep_alias).find("nesting deeper than 128 levels through alias `*a` at line 2"),
            std::string::npos);
  // The top sequence, 27 brackets and the alias's 100 levels make 1 + 27 + 100 = 128 levels, which
  // fits exactly.
  const std::string fitting_alias =
      "- &a " + nested_flow(100) + "\n- " + std::string(27, '[') + "*a" + std::string(27, ']') + "\n";
  EXPECT_TRUE(parse(fitting_alias).ok());
}

TEST(YamlReader, StreamMustHoldExactlyOneDocument) {
  // Empty, blank, comment-only and mark-only texts are refused instead of being read as null. An
  // explicit "---" with no content does give a null document.
  for (const char* empty : {"", "   \n\r\n\t\n", "# only a comment\n \t # another\n", "\xEF\xBB\xBF\n#"}) {
    EXPECT_EQ(parse_error(empty), "end of input: the text holds no YAML document") << "text: [" << empty << "]";
  }
  EXPECT_EQ(parse_error("a: 1\n---\nb: 2\n"),
            "more than one document in the stream (the second starts at line 2 column 1)");
  EXPECT_NE(parse_error("---\n---\n").find("more than one document"), std::string::npos);
  EXPECT_TRUE(parse_ok("---\n").is_null());
  EXPECT_TRUE(parse_ok("--- # nothing here\n...\n").is_null());
  // Directives, a "..." end marker and trailing comments around the single document are accepted.
  EXPECT_EQ(parse_ok("%YAML 1.2\n---\na: 1\n...\n# trailing comment\n"), map1("a", Value::uint(1)));
  EXPECT_EQ(parse_ok("\xEF\xBB\xBF"
                     "a: 1\n"),
            map1("a", Value::uint(1)));
}

// Editors on Windows often begin a file with a UTF-8 byte order mark: it is no content, and
// lines and columns in messages count from after it.
TEST(YamlReader, ByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const Value two_keys = Value::mapping({{Value::string("a"), Value::uint(1)}, {Value::string("b"), Value::uint(2)}});
  // With a leading mark, each text gives the same two keys as without it, CRLF line ends included.
  for (const std::string text : {"a: 1\nb: 2\n", "---\na: 1\nb: 2\n", "# comment\na: 1\nb: 2\n", "a: 1\r\nb: 2\r\n"}) {
    EXPECT_EQ(parse_ok(bom + text), two_keys) << text;
  }
  EXPECT_EQ(parse_ok(bom + "limits:\n  max: 3\nnames: [x]\n"),
            Value::mapping({{Value::string("limits"), map1("max", Value::uint(3))},
                            {Value::string("names"), Value::sequence({Value::string("x")})}}));
  // Errors after a mark are identical to those of the unmarked text, so their lines and columns
  // are counted as if the mark were not there.
  for (const std::string text : {"a:\n  b: 1\n c: 2\n", "a: 1\nb: \xFF\n", "a: [1, 2\n"}) {
    EXPECT_EQ(parse_error(bom + text), parse_error(text)) << text;
  }
  // Only a mark at the very start is skipped; one later on is a character of its scalar.
  EXPECT_EQ(parse_ok("a: " + bom + "x\n"), map1("a", Value::string(bom + "x")));
}

TEST(YamlReader, SyntaxErrorsNameLineAndColumn) {
  // Lines and columns start at 1. A structural error also gives where the enclosing structure
  // began.
  EXPECT_EQ(parse_error("a:\n  b: 1\n c: 2\n"),
            "did not find expected key at line 3 column 2, while parsing a block mapping at line 1 column 1");
  EXPECT_NE(parse_error("a: [1, 2\n").find("at line 2 column 1"), std::string::npos);
  EXPECT_NE(parse_error("a: 'open\n").find("while scanning a quoted scalar at line 1 column 4"), std::string::npos);
  EXPECT_NE(parse_error("a: \"\\q\"\n").find("at line 1 column"), std::string::npos);
  // Invalid UTF-8 is reported with the offending byte and its position; a NUL is reported as a
  // disallowed control character.
  EXPECT_EQ(parse_error("a: 1\nb: \xFF\n"), "invalid text: invalid leading UTF-8 octet (byte 0xFF) at line 2 column 4");
  EXPECT_NE(parse_error("a: \xC3(\n").find("invalid trailing UTF-8 octet"), std::string::npos);
  EXPECT_NE(parse_error(std::string("a: b\0c\n", 7)).find("control characters are not allowed (U+0000)"),
            std::string::npos);
  EXPECT_NE(parse_error("\xFF\xFE"
                        "a\0:\0")
                .find("invalid text"),
            std::string::npos);  // UTF-16 is not UTF-8
}

// Every prefix of a text that uses most of the syntax must parse or fail cleanly.
TEST(YamlReader, TruncatedInputNeverCrashes) {
  // The text uses directives, anchors and aliases, every scalar style, escapes, flow and block
  // collections, complex keys, local tags and multi-byte characters, so the prefixes below cut
  // inside each of them.
  const std::string text =
      "%YAML 1.2\n%TAG !e! tag:example.com,2024:\n---\n"
      "limits: &l\n  max: 0x10\n  ratio: -1.5e3\n"
      "list:\n  - 'single ''q'''\n  - \"double \\u00e9 \\x41\"\n  - |\n    literal\n  - >-\n    folded\n"
      "flow: {a: [1, 2, {b: ~}], ? c : !e!t d}\n"
      "copy: *l\n"
      "? [complex, key]\n: !local value\n"
      "unicode: \xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\n"
      "...\n";
  // The whole text must parse, so any prefix that fails does so because of the cut.
  ASSERT_TRUE(parse(text).ok()) << parse(text).error();
  // n runs from 0 to text.size() inclusive, from the empty prefix to the whole text. Every failing
  // prefix must carry a non-empty message.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    auto r = parse(text.substr(0, n));
    if (!r.ok()) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

}  // namespace
}  // namespace quillmark::yaml
