#include "analyzer/rules/literal_prefilter.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace quillmark::rules {

namespace {

constexpr std::size_t MIN_LITERAL = 3;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that stand for themselves outside a class when the pattern is not verbose.
bool is_plain_literal(char c) {
  if (is_ascii_letter(c) || is_ascii_digit(c)) return true;
  switch (c) {
    case ' ': case '!': case '"': case '#': case '%': case '&': case '\'': case ',': case '-':
    case '/': case ':': case ';': case '<': case '=': case '>': case '@': case '_': case '`': case '~':
      return true;
    default:
      return false;
  }
}

// Escapes whose argument runs past the next character, or which quote or refer to text: the
// reader does not follow them and gives up on the pattern.
bool is_unfollowed_escape(char c) {
  switch (c) {
    case 'x': case 'o': case 'p': case 'P': case 'N': case 'g': case 'k': case 'c': case 'Q': case 'E':
    case 'u': case 'U': case 'X': case 'C':
      return true;
    default:
      return is_ascii_digit(c);
  }
}

using StringSet = std::vector<std::string>;
constexpr std::size_t MAX_SET = 32;
// A run whose strings reach this length is taken as it is and a new run begins, so that
// reading a pattern stays linear in its length (each string of a run grows by every atom).
constexpr std::size_t MAX_RUN_BYTES = 256;

// One step of a pattern: a set of exact strings it matches, something else that consumes or
// tests text, or a zero-width option setting that changes nothing here.
struct Atom {
  enum Kind { EXACT, OTHER, OPTIONS } kind = OTHER;
  StringSet set;
};

StringSet product(const StringSet& left, const StringSet& right) {
  StringSet out;
  out.reserve(left.size() * right.size());
  for (const auto& a : left) {
    for (const auto& b : right) out.push_back(a + b);
  }
  return out;
}

// Reads a pattern into the literal runs that every match must contain. A run is a stretch of
// consecutive exact atoms; its set is every string the stretch can match.
class RequirementReader {
 public:
  explicit RequirementReader(std::string_view pattern) : p_(pattern) {}

  std::optional<LiteralRequirement> read() {
    if (!prescan_flags()) return std::nullopt;
    Sequence top;
    if (!read_sequence(top, true)) return std::nullopt;
    if (i_ != p_.size()) return std::nullopt;  // a top-level '|' or a stray ')'
    if (result_.all_of.empty() && !result_.starts_with) return std::nullopt;
    return std::move(result_);
  }

 private:
  struct Sequence {
    bool exact = true;
    bool has_atoms = false;
    bool anchored = false;  // the current run starts right after a leading '^'
    StringSet run{""};
  };

  // Verbose mode changes the meaning of every later character: give up. A multi-line flag
  // anywhere makes '^' a line start, so no anchoring is read off then.
  bool prescan_flags() {
    for (std::size_t j = 0; j + 1 < p_.size(); ++j) {
      if (p_[j] != '(' || p_[j + 1] != '?') continue;
      for (std::size_t k = j + 2; k < p_.size() && (is_ascii_letter(p_[k]) || p_[k] == '-' || p_[k] == '^'); ++k) {
        if (p_[k] == 'x') return false;
        if (p_[k] == 'm') multiline_ = true;
      }
    }
    return true;
  }

  void finish_run(Sequence& seq, bool top) {
    if (top && seq.has_atoms) {
      std::size_t shortest = std::string::npos;
      for (const auto& s : seq.run) shortest = std::min(shortest, s.size());
      if (seq.anchored && shortest > 0) {
        if (!result_.starts_with) result_.starts_with = seq.run;
      } else if (shortest >= MIN_LITERAL && shortest != std::string::npos) {
        result_.all_of.push_back(seq.run);
      }
    }
    seq.run = {""};
    seq.has_atoms = false;
    seq.anchored = false;
  }

  void add_exact(Sequence& seq, const StringSet& set, bool top) {
    if (seq.run.size() * set.size() > MAX_SET || seq.run.front().size() >= MAX_RUN_BYTES) {
      finish_run(seq, top);
      seq.exact = false;
    }
    if (set.size() == 1) {
      // The usual case, one character at a time: appending in place keeps a long run linear.
      for (std::string& s : seq.run) s += set.front();
    } else {
      seq.run = product(seq.run, set);
    }
    seq.has_atoms = true;
  }

  // Reads atoms up to '|', ')' or the end, which it leaves unread.
  bool read_sequence(Sequence& seq, bool top) {
    bool first_atom = true;
    while (i_ < p_.size() && p_[i_] != '|' && p_[i_] != ')') {
      const bool leading_caret = top && first_atom && p_[i_] == '^' && !multiline_;
      Atom atom;
      if (!read_atom(atom)) return false;
      if (atom.kind == Atom::OPTIONS) continue;
      first_atom = false;
      if (leading_caret) {
        finish_run(seq, top);
        seq.anchored = true;
        continue;
      }
      const char q = i_ < p_.size() ? p_[i_] : '\0';
      if (atom.kind == Atom::EXACT && q == '?') {
        ++i_;
        skip_quantifier_suffix();
        atom.set.push_back("");
        add_exact(seq, atom.set, top);
      } else if (atom.kind == Atom::EXACT && q == '+') {
        ++i_;
        skip_quantifier_suffix();
        add_exact(seq, atom.set, top);
        finish_run(seq, top);
        seq.exact = false;
      } else if (q == '*' || q == '?' || q == '+' || (q == '{' && is_brace_quantifier())) {
        skip_quantifier();
        finish_run(seq, top);
        seq.exact = false;
      } else if (atom.kind == Atom::EXACT) {
        add_exact(seq, atom.set, top);
      } else {
        finish_run(seq, top);
        seq.exact = false;
      }
    }
    if (seq.exact && !top) return true;  // the caller takes the run as the sequence's set
    finish_run(seq, top);
    return true;
  }

  // A group's alternatives; exact when each alternative is.
  bool read_group_body(Atom& atom) {
    StringSet set;
    bool exact = true;
    while (true) {
      Sequence seq;
      if (!read_sequence(seq, false)) return false;
      if (seq.exact) {
        set.insert(set.end(), seq.run.begin(), seq.run.end());
      } else {
        exact = false;
      }
      if (i_ >= p_.size()) return false;  // unclosed group
      if (p_[i_] == ')') {
        ++i_;
        break;
      }
      ++i_;  // '|'
    }
    if (exact && set.size() <= MAX_SET) {
      atom.kind = Atom::EXACT;
      atom.set = std::move(set);
    }
    return true;
  }

  bool read_atom(Atom& atom) {
    const char c = p_[i_];
    if (is_plain_literal(c)) {
      atom.kind = Atom::EXACT;
      atom.set = {std::string(1, ascii_lower(c))};
      ++i_;
      return true;
    }
    switch (c) {
      case '\\': {
        if (i_ + 1 >= p_.size()) return false;
        const char e = p_[i_ + 1];
        if (is_unfollowed_escape(e)) return false;
        i_ += 2;
        if (static_cast<unsigned char>(e) < 0x80 && !is_ascii_letter(e) && !is_ascii_digit(e) && e >= ' ') {
          atom.kind = Atom::EXACT;  // an escaped punctuation character stands for itself
          atom.set = {std::string(1, e)};
        }
        return true;
      }
      case '[':
        return skip_class();
      case '(':
        return read_group(atom);
      case '*': case '+': case '?':
        return false;  // nothing to repeat
      default:
        ++i_;  // '.', '^', '$', '{', ']', '}', control and non-ASCII bytes
        return true;
    }
  }

  bool read_group(Atom& atom) {
    const std::string_view rest = p_.substr(i_);
    if (rest.substr(0, 2) == "(*" || rest.substr(0, 3) == "(?#") return false;
    if (rest.substr(0, 2) != "(?") {
      ++i_;
      return read_group_body(atom);
    }
    if (rest.substr(0, 3) == "(?:" ) {
      i_ += 3;
      return read_group_body(atom);
    }
    if (rest.substr(0, 3) == "(?=" || rest.substr(0, 3) == "(?!" || rest.substr(0, 4) == "(?<=" ||
        rest.substr(0, 4) == "(?<!") {
      i_ += rest[2] == '<' ? 4 : 3;
      Atom ignored;
      return read_group_body(ignored);  // a look-around consumes nothing
    }
    if (rest.substr(0, 3) == "(?<" || rest.substr(0, 4) == "(?P<" || rest.substr(0, 3) == "(?'") {
      const std::size_t close = rest.find(rest[2] == '\'' ? '\'' : '>', 3);
      if (close == std::string_view::npos) return false;
      i_ += close + 1;
      return read_group_body(atom);
    }
    // Option settings: "(?i)" alone, or "(?i:...)" around a group.
    std::size_t k = 2;
    while (k < rest.size() && (is_ascii_letter(rest[k]) || rest[k] == '-' || rest[k] == '^')) ++k;
    if (k == 2 || k >= rest.size()) return false;  // conditionals, recursion, atomic groups, ...
    if (rest[k] == ')') {
      i_ += k + 1;
      atom.kind = Atom::OPTIONS;
      return true;
    }
    if (rest[k] != ':') return false;
    i_ += k + 1;
    return read_group_body(atom);
  }

  // A character class; a ']' right after '[' or '[^' belongs to the class.
  bool skip_class() {
    std::size_t j = i_ + 1;
    if (j < p_.size() && p_[j] == '^') ++j;
    if (j < p_.size() && p_[j] == ']') ++j;
    while (j < p_.size() && p_[j] != ']') {
      if (p_[j] == '[') return false;  // POSIX classes and the like
      if (p_[j] == '\\') {
        if (j + 1 >= p_.size() || is_unfollowed_escape(p_[j + 1])) return false;
        ++j;
      }
      ++j;
    }
    if (j >= p_.size()) return false;
    i_ = j + 1;
    return true;
  }

  // {n}, {n,}, {n,m} or {,m} at i_.
  bool is_brace_quantifier() const {
    std::size_t j = i_ + 1;
    bool digits = false;
    while (j < p_.size() && (is_ascii_digit(p_[j]) || p_[j] == ',' || p_[j] == ' ')) {
      digits = digits || is_ascii_digit(p_[j]);
      ++j;
    }
    return digits && j < p_.size() && p_[j] == '}';
  }

  void skip_quantifier() {
    if (p_[i_] == '{') {
      i_ = p_.find('}', i_) + 1;
    } else {
      ++i_;
    }
    skip_quantifier_suffix();
  }

  // A lazy '?' or possessive '+' after a quantifier.
  void skip_quantifier_suffix() {
    if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+')) ++i_;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool multiline_ = false;
  LiteralRequirement result_;
};

}  // namespace

std::optional<LiteralRequirement> literal_requirement(std::string_view pattern) {
  return RequirementReader(pattern).read();
}

CasePartners CasePartners::of(std::string_view text) {
  return {text.find("\xE2\x84\xAA") != std::string_view::npos, text.find("\xC5\xBF") != std::string_view::npos};
}

bool CasePartners::may_match(std::string_view literal) const {
  return (kelvin && literal.find('k') != std::string_view::npos) ||
         (long_s && literal.find('s') != std::string_view::npos);
}

bool starts_with_folded(std::string_view text, std::string_view literal) {
  if (literal.size() > text.size()) return false;
  for (std::size_t k = 0; k < literal.size(); ++k) {
    if (ascii_lower(text[k]) != literal[k]) return false;
  }
  return true;
}

LiteralPresence::LiteralPresence(const std::vector<std::string>& literals) : automaton_(literals, MIN_LITERAL) {
  traits_.reserve(literals.size());
  for (const std::string& literal : literals) {
    traits_.push_back(Traits{literal.size() < MIN_LITERAL, literal.find('k') != std::string::npos,
                             literal.find('s') != std::string::npos});
  }
}

std::vector<bool> LiteralPresence::scan(std::string_view text,
                                        const std::function<CasePartners()>& partners) const {
  std::vector<bool> found(traits_.size(), false);
  automaton_.mark_present(text, found);
  // A literal too short to be indexed is taken as present, so its pattern always runs; one not
  // found may still match through a non-ASCII case partner of 'k' or 's'.
  std::optional<CasePartners> special;
  for (std::size_t index = 0; index < traits_.size(); ++index) {
    const Traits& t = traits_[index];
    if (found[index] || t.too_short) {
      found[index] = true;
      continue;
    }
    if (!t.has_k && !t.has_s) continue;
    if (!special) special = partners();
    found[index] = (special->kelvin && t.has_k) || (special->long_s && t.has_s);
  }
  return found;
}

namespace {

// Keeps `set` within `budget` bytes, taken off the budget: as it is, or with each alternative
// cut to the same length; nothing when that length would be under MIN_LITERAL.
std::optional<std::vector<std::string>> within(std::vector<std::string> set, std::size_t& budget) {
  std::size_t bytes = 0;
  for (const std::string& alternative : set) bytes += alternative.size();
  if (bytes > budget) {
    const std::size_t each = budget / set.size();
    if (each < MIN_LITERAL) return std::nullopt;
    bytes = 0;
    for (std::string& alternative : set) {
      if (alternative.size() > each) alternative = alternative.substr(0, each);  // not keeping the capacity
      bytes += alternative.size();
    }
  }
  budget -= bytes;
  return set;
}

}  // namespace

PatternPrefilter::PatternPrefilter(const std::vector<std::string_view>& sources) : presence_(read(sources)) {}

std::vector<std::string> PatternPrefilter::read(const std::vector<std::string_view>& sources) {
  std::vector<std::string> literals;
  std::unordered_map<std::string_view, std::uint32_t> known;
  slots_.reserve(sources.size());
  for (const std::string_view source : sources) {
    const auto [slot, fresh] = known.try_emplace(source, NO_REQUIREMENT);
    if (fresh) {
      if (auto requirement = literal_requirement(source)) {
        // A text that holds a literal holds each of its prefixes: cutting keeps it sound.
        std::size_t budget = MAX_REQUIREMENT_BYTES;
        Requirement kept;
        kept.first_literal = static_cast<std::uint32_t>(literals.size());
        if (requirement->starts_with) kept.starts_with = within(std::move(*requirement->starts_with), budget);
        for (auto& alternatives : requirement->all_of) {
          auto set = within(std::move(alternatives), budget);
          if (!set) continue;
          kept.set_sizes.push_back(static_cast<std::uint32_t>(set->size()));
          for (std::string& literal : *set) literals.push_back(std::move(literal));
        }
        if (!kept.set_sizes.empty() || kept.starts_with) {
          slot->second = static_cast<std::uint32_t>(requirements_.size());
          requirements_.push_back(std::move(kept));
        }
      }
    }
    slots_.push_back(slot->second);
  }
  return literals;
}

bool PatternPrefilter::satisfied(const Requirement& requirement, const std::vector<bool>& present,
                                 std::string_view text, const std::function<CasePartners()>& partners) const {
  std::size_t next_literal = requirement.first_literal;
  for (const std::uint32_t size : requirement.set_sizes) {
    bool any = false;
    for (std::size_t k = 0; k < size; ++k) any = any || present[next_literal + k];
    next_literal += size;
    if (!any) return false;
  }
  if (!requirement.starts_with) return true;
  const auto& prefixes = *requirement.starts_with;
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    return starts_with_folded(text, prefix) || partners().may_match(prefix);
  });
}

std::vector<bool> PatternPrefilter::may_match(std::string_view text) const {
  std::vector<std::uint32_t> every(slots_.size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint32_t>(i);
  return may_match(text, every);
}

std::vector<bool> PatternPrefilter::may_match(std::string_view text, const std::vector<std::uint32_t>& slots) const {
  std::optional<CasePartners> partners;
  const std::function<CasePartners()> case_partners = [&] {
    if (!partners) partners = CasePartners::of(text);
    return *partners;
  };
  const std::vector<bool> present = presence_.scan(text, case_partners);
  // A list may hold a pattern many times: each requirement is judged once.
  std::vector<std::int8_t> judged(requirements_.size(), -1);
  std::vector<bool> may_match(slots.size(), true);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::uint32_t requirement = slots_[slots[i]];
    if (requirement == NO_REQUIREMENT) continue;
    std::int8_t& verdict = judged[requirement];
    if (verdict < 0) verdict = satisfied(requirements_[requirement], present, text, case_partners) ? 1 : 0;
    may_match[i] = verdict == 1;
  }
  return may_match;
}

std::vector<bool> patterns_that_may_match(const std::vector<std::string_view>& sources, std::string_view text) {
  return PatternPrefilter(sources).may_match(text);
}

}  // namespace quillmark::rules
