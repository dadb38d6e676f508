// Checks every code point against the Unicode Character Database text files when they are
// installed (Debian's unicode-data package), so a regenerated table cannot drift silently.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace quillmark::text {
namespace {

// Every UCD file name below is joined onto this directory. The fixture skips its tests when
// PropList.txt cannot be read here.
const std::filesystem::path kUcd = "/usr/share/unicode";
// Property vectors hold kLast + 1 flags, so any code point from 0 to 0x10FFFF indexes them
// directly.
constexpr char32_t kLast = 0x10FFFF;

// Cuts spaces and tabs from both ends, so "  Lu \t" gives "Lu". Empty text or text of blanks only
// gives an empty string.
std::string strip(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Calls f with the semicolon-separated, stripped fields of each data line of a UCD file.
void for_each_line(const std::string& file, const std::function<void(const std::vector<std::string>&)>& f) {
  // A missing file fails the test. Because ASSERT_TRUE returns only from this void function, f is
  // then never called and the caller sees all-false data.
  std::ifstream in(kUcd / file);
  ASSERT_TRUE(in) << file;
  std::string line;
  while (std::getline(in, line)) {
    // In the UCD files everything from '#' onward is a comment. Lines left empty after cutting it
    // are skipped.
    line = strip(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) fields.push_back(strip(field));
    f(fields);
  }
}

// Turns base-16 text such as "00E9" into a code point; std::stoul throws when the text begins with
// no hex digit.
char32_t hex(const std::string& s) { return static_cast<char32_t>(std::stoul(s, nullptr, 16)); }

// The code points of a binary property listed as "XXXX..YYYY ; Name" lines.
std::vector<bool> binary_property(const std::string& file, const std::string& name) {
  // One flag per code point, all false until a line naming this property sets them.
  std::vector<bool> set(kLast + 1);
  for_each_line(file, [&](const std::vector<std::string>& fields) {
    if (fields.size() < 2 || fields[1] != name) return;
    // A range such as "0041..005A" gives lo 0x41 and hi 0x5A. A line with a single code point has
    // no "..", so hi equals lo.
    const auto dots = fields[0].find("..");
    const char32_t lo = hex(fields[0].substr(0, dots));
    const char32_t hi = dots == std::string::npos ? lo : hex(fields[0].substr(dots + 2));
    for (char32_t c = lo; c <= hi; ++c) set[c] = true;
  });
  return set;
}

// Encodes a space-separated list of hex code points, such as "0069 0307", as one UTF-8 string. An
// empty list gives an empty string.
std::string utf8_of(const std::string& hex_list) {
  std::string out;
  std::stringstream ss(hex_list);
  std::string item;
  while (ss >> item) append_utf8(out, hex(item));
  return out;
}

// The lowercase test skips U+D800 through U+DFFF, since append_utf8 cannot encode them as
// themselves.
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

class UnicodeData : public ::testing::Test {
 protected:
  // Every test of the fixture is skipped unless PropList.txt opens and its first line contains
  // "-", then tables::kUnicodeVersion, then ".txt".
  void SetUp() override {
    std::ifstream in(kUcd / "PropList.txt");
    std::string first_line;
    if (!in || !std::getline(in, first_line)) GTEST_SKIP() << "no Unicode data files under " << kUcd;
    if (first_line.find(std::string("-") + tables::kUnicodeVersion + ".txt") == std::string::npos) {
      GTEST_SKIP() << "installed data (" << first_line << ") is not the version the tables were made from";
    }
  }
};

TEST_F(UnicodeData, PropertiesMatchForEveryCodePoint) {
  const std::vector<bool> white_space = binary_property("PropList.txt", "White_Space");
  const std::vector<bool> alphabetic = binary_property("DerivedCoreProperties.txt", "Alphabetic");
  const std::vector<bool> uppercase = binary_property("DerivedCoreProperties.txt", "Uppercase");
  const std::vector<bool> cased = binary_property("DerivedCoreProperties.txt", "Cased");
  const std::vector<bool> ignorable = binary_property("DerivedCoreProperties.txt", "Case_Ignorable");
  // "Numeric" here means general category Nd, Nl or No, taken from the third field of
  // UnicodeData.txt.
  std::vector<bool> numeric(kLast + 1);
  for_each_line("UnicodeData.txt", [&](const std::vector<std::string>& f) {
    // No numeric character sits in a First/Last range, so single entries are enough.
    if (f[2] == "Nd" || f[2] == "Nl" || f[2] == "No") numeric[hex(f[0])] = true;
  });

  int mismatches = 0;
  // Stops after ten mismatches, so wholesale drift cannot flood the log with one failure per code
  // point.
  for (char32_t c = 0; c <= kLast && mismatches < 10; ++c) {
    const bool ok = is_white_space(c) == white_space[c] && is_alphabetic(c) == alphabetic[c] &&
                    is_uppercase(c) == uppercase[c] && is_numeric(c) == numeric[c] &&
                    tables::is_cased(c) == cased[c] && tables::is_case_ignorable(c) == ignorable[c];
    if (!ok) {
      ++mismatches;
      ADD_FAILURE() << "properties differ at U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST_F(UnicodeData, LowerCaseOfEveryCharacterAlone) {
  std::unordered_map<char32_t, std::string> expected;
  for_each_line("UnicodeData.txt", [&](const std::vector<std::string>& f) {
    // Field 13 of UnicodeData.txt holds the simple lowercase mapping. Characters without one are
    // expected to lower to themselves.
    if (f.size() > 13 && !f[13].empty()) expected[hex(f[0])] = utf8_of(f[13]);
  });
  // Unconditional SpecialCasing.txt entries replace the simple mapping with the full one from
  // field 1. Lines with a condition in field 4 apply only in context, so a lone character ignores
  // them.
  for_each_line("SpecialCasing.txt", [&](const std::vector<std::string>& f) {
    const bool conditional = f.size() > 4 && !f[4].empty();
    if (!conditional) expected[hex(f[0])] = utf8_of(f[1]);
  });

  int mismatches = 0;
  for (char32_t c = 0; c <= kLast && mismatches < 10; ++c) {
    if (is_surrogate(c)) continue;
    std::string alone;
    append_utf8(alone, c);
    const auto it = expected.find(c);
    const std::string want = it == expected.end() ? alone : it->second;  // Σ alone is not word-final
    if (to_lower(alone) != want) {
      ++mismatches;
      ADD_FAILURE() << "lower case differs at U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

}  // namespace
}  // namespace quillmark::text
