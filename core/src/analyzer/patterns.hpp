// The built-in regular expressions. The eleven process-wide ones are compiled once, on first
// use, thread-safely; a failure to compile stops the process with the pattern's fixed message.
// The two analyzer patterns are compiled by every Analyzer.
#pragma once

#include <functional>
#include <string_view>

#include "regex/regex.hpp"

namespace quillmark {

const regex::Regex& inline_ignore_regex();
const regex::Regex& end_ignore_regex();
const regex::Regex& ignore_line_regex();
const regex::Regex& url_regex();
// Every match of url_regex() over the text, as url_regex().for_each_match gives them. The
// search jumps between the places where an address can start (a "://" or "www." near by)
// instead of trying the pattern at every 'h' and 'w' of the text.
void for_each_web_address(const regex::Subject& text, const std::function<bool(const regex::Match&)>& f);
const regex::Regex& question_regex();
const regex::Regex& percent_regex();
// Every match of percent_regex() over the text, as percent_regex().for_each_match gives them.
// Every match ends at a '%' right after its digits, so the pattern runs only from the start of
// the run of digits before each '%' instead of at every position of the text.
void for_each_percentage(const regex::Subject& text, const std::function<bool(const regex::Match&)>& f);
const regex::Regex& bold_span_regex();
const regex::Regex& citation_regex();
const regex::Regex& percent_context_regex();
const regex::Regex& passive_voice_regex();
const regex::Regex& specificity_regex();

// False only when specificity_regex() cannot match the text: each of its alternatives needs a
// digit, '_', '/', "()", "::", "www." or an ASCII capital right after an ASCII letter (the
// `$NAME` one too: a capital then a capital, digit or '_'). One pass over a sentence for these
// is far cheaper than the pattern's many alternatives at every position. Text that is not
// valid UTF-8 is always left to the pattern.
bool may_be_specific(const regex::Subject& text);

// True only when specificity_regex() matches the text, found without running it: a path ("/"
// then an ASCII word character, '.', '/' or '-') or a call (an ASCII word that starts with a
// letter or '_' after a character that is not a word character, then "()"), which two of the
// pattern's alternatives match. These are the specifics prose about code holds most; other
// texts (and text not known to be valid) are left to the pattern.
bool surely_specific(const regex::Subject& text);

// Pattern texts of the two per-analyzer patterns (compiled in Analyzer::create).
extern const std::string_view RULE_OF_THREE_PATTERN;
extern const std::string_view EXAGGERATED_RANGE_PATTERN;

// Every match over the text of `pattern`, compiled from RULE_OF_THREE_PATTERN, as
// pattern.for_each_match gives them. A match is "item, item, and item" (or "& item"): the
// search looks for a comma followed by whitespace and "and" or "&", and runs the pattern only
// on the stretch around it that such a match can cover.
void for_each_rule_of_three(const regex::Regex& pattern, const regex::Subject& text,
                            const std::function<bool(const regex::Match&)>& f);

}  // namespace quillmark
