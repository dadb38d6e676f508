// The analysis pass: builds the shared working state, runs every rule in its fixed order (which
// is also the order of the published diagnostics) and assembles the report.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "analyzer/analysis_context.hpp"
#include "analyzer/patterns.hpp"
#include "analyzer/rules/evidence_rules.hpp"
#include "analyzer/rules/heading_rules.hpp"
#include "analyzer/rules/list_rules.hpp"
#include "analyzer/rules/paragraph_rules.hpp"
#include "analyzer/rules/phrase_rules.hpp"
#include "analyzer/rules/quote_and_statistics_rules.hpp"
#include "analyzer/rules/sentence_rules.hpp"
#include "analyzer/rules/structure_rules.hpp"
#include "text/utf8.hpp"

namespace quillmark {

namespace {

// Byte classes for counting words: ASCII bytes are classified by table; a lead byte of a
// multi-byte character sends the character to the Unicode properties.
enum ByteClass : unsigned char { OTHER = 0, SPACE = 1, LETTER = 2, MULTIBYTE = 3 };

constexpr std::array<unsigned char, 256> make_byte_classes() {
  std::array<unsigned char, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 0x80) {
      classes[b] = MULTIBYTE;
    } else if (b == ' ' || (b >= 9 && b <= 13)) {
      classes[b] = SPACE;
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      classes[b] = LETTER;
    } else {
      classes[b] = OTHER;
    }
  }
  return classes;
}
constexpr std::array<unsigned char, 256> BYTE_CLASSES = make_byte_classes();

// The words that end in eight ASCII bytes (a word ends at the whitespace after a token with a
// letter), with the token flag carried in and out as in count_words. In the mask `has_letter`
// byte k is set when a letter stands between the last whitespace at or before k and k itself;
// it is found by letting the letter bits spread to the following non-space bytes, in steps of
// one, two and four bytes.
std::size_t count_words_in_ascii_word(std::uint64_t word, unsigned& token_has_letter) {
  const std::uint64_t space = text::swar::white_space_bytes(word);
  const std::uint64_t non_space = ~space & text::swar::kHighBits;
  const std::uint64_t carried = token_has_letter != 0 ? 0x80u : 0u;  // the token before byte 0
  std::uint64_t has_letter = text::swar::letter_bytes(word) | (carried & non_space);
  std::uint64_t run = non_space;  // byte k set: bytes k - step + 1 to k are all non-space
  has_letter |= (has_letter << 8) & run;
  run &= run << 8;
  has_letter |= (has_letter << 16) & run;
  run &= run << 16;
  has_letter |= (has_letter << 32) & run;
  // A whitespace byte ends a word when the byte before it (or the token carried in) has one.
  const std::size_t ended = text::swar::count_bytes(space & ((has_letter << 8) | carried));
  token_has_letter = static_cast<unsigned>(has_letter >> 63);
  return ended;
}

}  // namespace

std::size_t count_words(std::string_view text) {
  // A token holds a letter exactly when one has been seen since the last whitespace, so that
  // one flag is the whole state: a word is counted where its token ends.
  std::size_t words = 0;
  unsigned token_has_letter = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint64_t word;
    if (i + 8 <= text.size() && text::swar::load_ascii_word(text, i, word)) {
      words += count_words_in_ascii_word(word, token_has_letter);
      i += 8;
      continue;
    }
    unsigned char cls = BYTE_CLASSES[static_cast<unsigned char>(text[i])];
    if (cls == MULTIBYTE) {
      const auto decoded = text::decode(text, i);
      i += decoded.len;
      cls = text::is_white_space(decoded.cp) ? SPACE : text::is_alphabetic(decoded.cp) ? LETTER : OTHER;
    } else {
      ++i;
    }
    // Bit operations rather than branches: where words end is too irregular to predict.
    const unsigned space = cls == SPACE;
    const unsigned letter = cls == LETTER;
    words += space & token_has_letter;
    token_has_letter = (token_has_letter | letter) & (space ^ 1u);
  }
  return words + token_has_letter;
}

AnalysisContext::AnalysisContext(const Analyzer& analyzer_in, const CompiledProfile& profile_in,
                                 std::string_view text_in, std::optional<PatternWork> work)
    : analyzer(analyzer_in),
      profile(profile_in),
      text(text_in),
      subject(text_in),
      suppression(build_suppression_map(subject)),
      lines(text_in),
      sentences(split_sentences(text_in)),
      work_(std::move(work)),
      shared_work_(work_ ? work_->for_text(text_in.size()) : 0) {}

regex::PatternAccount& AnalysisContext::account(PatternId id) {
  if (accounts_.empty()) {
    accounts_.reserve(profile.patterns->size());
    for (std::size_t i = 0; i < profile.patterns->size(); ++i) {
      accounts_.emplace_back(shared_work_);
    }
  }
  return accounts_[id];
}

std::optional<bool> AnalysisContext::pattern_matches(PatternId id, const regex::Subject& subject) {
  ++searches_;
  const regex::Regex& compiled = pattern(id);
  if (!work_) return compiled.is_match(subject);
  regex::PatternAccount& pattern_account = account(id);
  const bool found = compiled.is_match(subject, pattern_account);
  if (pattern_account.stopped()) return std::nullopt;
  return found;
}

void AnalysisContext::for_each_pattern_match(PatternId id, const regex::Subject& subject,
                                             const std::function<bool(const regex::Match&)>& f) {
  ++searches_;
  const regex::Regex& compiled = pattern(id);
  if (!work_) return compiled.for_each_match(subject, f);
  compiled.for_each_match(subject, account(id), f);
}

bool AnalysisContext::pattern_searchable(PatternId id) {
  if (!work_) return true;
  regex::PatternAccount& pattern_account = account(id);
  if (!pattern_account.stopped() && shared_work_.units.exhausted()) pattern_account.stop();
  return !pattern_account.stopped();
}

bool AnalysisContext::pattern_stopped(PatternId id) { return work_ && account(id).stopped(); }

std::uint64_t AnalysisContext::pattern_units_spent() const {
  return work_ ? work_->for_text(text.size()) - shared_work_.units.remaining() : 0;
}

void AnalysisContext::repeat_findings(PatternId id, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    // Copied before it is pushed, so a reallocation of findings_ leaves it whole.
    if (!push_pattern_finding(id, Finding(findings_[i]))) return;
  }
}

void AnalysisContext::push_finding(Finding finding) {
  if (suppression.is_line_ignored(finding.line)) return;
  ++counts_[static_cast<std::size_t>(finding.category)];
  findings_.push_back(std::move(finding));
}

Finding AnalysisContext::finding_at(Category category, Severity severity, std::size_t start, std::size_t end,
                                    Wording wording, TextRange quoted, TextRange snippet) const {
  const LineCol position = lines.line_col(start);
  Finding finding;
  finding.wording = std::move(wording);
  finding.quoted = quoted;
  finding.snippet_range = snippet;
  finding.line = position.line;
  finding.column = position.column;
  finding.start = start;
  finding.end = end;
  finding.severity = severity;
  finding.category = category;
  return finding;
}

void AnalysisContext::report(Category category, Severity severity, std::size_t start, std::size_t end,
                             Wording wording, TextRange quoted, TextRange snippet) {
  push_finding(finding_at(category, severity, start, end, std::move(wording), quoted, snippet));
}

bool AnalysisContext::push_paid_finding(Finding finding) {
  if (suppression.is_line_ignored(finding.line)) return true;
  if (!work_) {
    push_finding(std::move(finding));
    return true;
  }
  // A run of findings shares its wording, so the wording's part is worked out once for the run.
  if (finding.wording != paid_wording_) {
    paid_wording_ = finding.wording;
    paid_wording_bytes_ = held_bytes(*finding.wording);
  }
  if (!shared_work_.units.spend(paid_wording_bytes_ + quoted_held_bytes(finding.quoted.of(text)))) return false;
  push_finding(std::move(finding));
  return true;
}

bool AnalysisContext::push_pattern_finding(PatternId id, Finding finding) {
  if (push_paid_finding(std::move(finding))) return true;
  account(id).stop();
  return false;
}

TextRange AnalysisContext::range_of(std::string_view piece) const {
  if (piece.empty()) return TextRange{};
  const auto start = static_cast<std::size_t>(piece.data() - text.data());
  if (std::less<const char*>()(piece.data(), text.data()) || start + piece.size() > text.size()) {
    fatal("a finding's text is not in the document");
  }
  return TextRange{start, start + piece.size()};
}

const std::vector<Paragraph>& AnalysisContext::paragraphs() {
  if (!paragraphs_) paragraphs_ = split_paragraphs(text);
  return *paragraphs_;
}

const std::vector<rules::SentenceFacts>& AnalysisContext::sentence_facts() {
  if (!sentence_facts_) {
    if (const rules::SentenceScanner* scanner = analyzer.sentence_scanner(profile)) {
      sentence_facts_ = rules::scan_sentences(sentences, suppression, *scanner);
    } else {
      const rules::SentenceScanner own(profile.views(profile.broad_terms));
      sentence_facts_ = rules::scan_sentences(sentences, suppression, own);
    }
  }
  return *sentence_facts_;
}

const std::vector<match::PhraseMatch>& AnalysisContext::phrase_matches(const match::PhraseMatcher& matcher) {
  if (!phrase_lists_scanned_) {
    std::vector<const match::PhraseMatcher*> lists;
    for (const auto* list : {&analyzer.puffery_matcher(), &analyzer.weasel_matcher(), &analyzer.buzzword_matcher(),
                             &analyzer.transition_matcher(), &analyzer.marketing_matcher()}) {
      if (*list) lists.push_back(&**list);
    }
    for (const auto& list : {profile.call_to_action_matcher, profile.confidence_matcher}) {
      if (list) lists.push_back(list.get());
    }
    std::vector<std::vector<match::PhraseMatch>> matches = match::PhraseMatcher::find_all_each(lists, text);
    for (std::size_t i = 0; i < lists.size(); ++i) phrase_matches_.emplace_back(lists[i], std::move(matches[i]));
    phrase_lists_scanned_ = true;
  }
  for (const auto& [list, matches] : phrase_matches_) {
    if (list == &matcher) return matches;
  }
  fatal("phrase matches asked for a matcher that is not one of the phrase lists of the pass");
}

regex::Subject AnalysisContext::sentence_subject(std::size_t index) const {
  // A sentence's text is the stretch of the document it was cut from.
  const Sentence& sentence = sentences[index];
  return subject.substr(sentence.start, sentence.text.size());
}

bool AnalysisContext::cached_sentence_test(std::vector<std::int8_t>& cache, const regex::Regex& pattern,
                                           std::size_t index) {
  if (cache.empty()) cache.assign(sentences.size(), -1);
  if (cache[index] < 0) cache[index] = pattern.is_match(sentence_subject(index)) ? 1 : 0;
  return cache[index] == 1;
}

bool AnalysisContext::sentence_has_citation(std::size_t index) {
  return cached_sentence_test(citation_cache_, citation_regex(), index);
}

bool AnalysisContext::sentence_is_specific(std::size_t index) {
  // One cheap pass over the sentence rules most sentences out before the pattern runs, and
  // another rules in most of those that hold code; the pattern, the slowest of all, decides
  // the rest.
  const regex::Subject sentence = sentence_subject(index);
  if (!may_be_specific(sentence)) return false;
  return surely_specific(sentence) || cached_sentence_test(specificity_cache_, specificity_regex(), index);
}

AnalysisReport AnalysisContext::into_report() && {
  AnalysisReport report;
  report.findings = std::move(findings_);
  report.profile_name = profile.name;
  report.word_count = count_words(text);
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    if (counts_[c] != 0) report.category_counts.emplace(static_cast<Category>(c), counts_[c]);
  }
  for (PatternId id = 0; id < accounts_.size(); ++id) {
    if (accounts_[id].stopped()) report.stopped_patterns.push_back(pattern(id).source());
  }
  return report;
}

namespace {

using RuleStep = void (*)(AnalysisContext&);

// Every rule of the pass, in the order in which their findings are reported. Each rule applies
// its own gate (absent matcher, unset limit, profile flag) and returns at once when it is off.
constexpr RuleStep RULE_STEPS[] = {
    // Phrase lists.
    rules::check_puffery,
    rules::check_weasel,
    rules::check_buzzwords,
    rules::check_transitions,
    rules::check_marketing,
    rules::check_templates,
    rules::check_exaggerated_ranges,
    // Sentence rules.
    rules::check_connectors,
    rules::check_sentence_length,
    rules::check_question_lead,
    rules::check_mid_sentence_questions,
    rules::check_cadence,
    rules::check_broad_terms,
    rules::check_repetition,
    // Paragraph rules.
    rules::check_exclamation_paragraphs,
    rules::check_rule_of_three,
    rules::check_em_dashes,
    rules::check_bold_spans,
    // Heading rules: per heading depth, rhetorical, emoji, sentence case; then heading count,
    // required headings, banned headings.
    rules::check_heading_rules,
    // List rules.
    rules::check_list_length,
    rules::check_emoji_bullets,
    rules::check_bold_lead_bullets,
    // Evidence rules.
    rules::check_calls_to_action,
    rules::check_confidence_claims,
    rules::check_numeric_confidence,
    // Structure rules: thin sections, boilerplate triad, code fences, required patterns,
    // forbidden patterns.
    rules::check_structure_rules,
    // Quote style, then the document statistics (only with at least five sentences).
    rules::check_quote_style,
    rules::check_document_statistics,
};

}  // namespace

AnalysisReport Analyzer::analyze_document(std::string_view text, const CompiledProfile& profile) const {
  return analyze_document(text, profile, PatternWork{});
}

AnalysisReport Analyzer::analyze_document(std::string_view text, const CompiledProfile& profile,
                                          const std::optional<PatternWork>& work) const {
  AnalysisContext context(*this, profile, text, work);
  for (RuleStep step : RULE_STEPS) step(context);
  return std::move(context).into_report();
}

}  // namespace quillmark
