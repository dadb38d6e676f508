// The lists are copied byte for byte: ’ is U+2019 and ' is U+0027, and both spellings of
// an entry are separate entries on purpose.
#include "config/default_lists.hpp"

namespace quillmark::default_lists {

// Becomes BuzzwordConfig::default_value's throttle list; all 67 entries are lowercase, some are
// phrases, and "significantly" and "notably" also stand in transitions(), so editing one list
// leaves the other unchanged.
StringList buzzwords() {
  return {
      "delve",
      "delve into",
      "deep dive",
      "leverage",
      "utilise",
      "utilize",
      "facilitate",
      "optimise",
      "optimize",
      "embark",
      "embark on a journey",
      "underscore",
      "aims to explore",
      "aligns",
      "pivotal",
      "vital",
      "robust",
      "innovative",
      "seamless",
      "exemplary",
      "ever-evolving",
      "multifaceted",
      "groundbreaking",
      "holistic",
      "dynamic",
      "paradigm-shifting",
      "landscape",
      "realm",
      "tapestry",
      "efficiency",
      "transformation",
      "synergy",
      "paradigm",
      "roadmap",
      "ecosystem",
      "journey",
      "bandwidth",
      "stakeholder",
      "best practices",
      "strategic implementation",
      "deliverables",
      "adoption rate",
      "capacity building",
      "kpi",
      "proof of concept",
      "cutting-edge",
      "game-changing",
      "next-generation",
      "revolutionary",
      "state-of-the-art",
      "ai-powered",
      "robustly",
      "seamlessly",
      "significantly",
      "notably",
      "fundamentally",
      "inherently",
      "transformative",
      "journey of",
      "unprecedented",
      "plethora",
      "empower",
      "comprehensive",
      "streamlined",
      "scalable",
      "actionable insights",
      "data-driven",
  };
}

// Fills Config::transitions.throttle; single words and multi-word phrases mix, all lowercase and
// free of regex syntax.
StringList transitions() {
  return {
      "furthermore",
      "moreover",
      "consequently",
      "thus",
      "accordingly",
      "nonetheless",
      "subsequently",
      "therefore",
      "at the same time",
      "to that end",
      "in addition to",
      "alongside this",
      "as a result",
      "in fact",
      "in essence",
      "in summary",
      "significantly",
      "remarkably",
      "notably",
      "additionally",
      "in other words",
      "on the other hand",
      "in contrast",
      "to summarize",
  };
}

// Fills Config::puffery.ban; "game-changing" repeats a buzzword, and "unparalleled excellence" and
// "trusted by leading brands" repeat entries of marketing_cliches() and confidence_phrases(), each
// list keeping its own copy.
StringList puffery() {
  return {
      "rich cultural heritage",
      "vibrant cultural heritage",
      "cultural tapestry",
      "breathtaking",
      "must-visit",
      "must-see",
      "stunning natural beauty",
      "enduring legacy",
      "lasting legacy",
      "nestled",
      "in the heart of",
      "stands as a symbol of",
      "stands as a testament",
      "plays a pivotal role in",
      "leaves a lasting impact",
      "hallmark of innovation",
      "gateway to",
      "thriving ecosystem",
      "vibrant ecosystem",
      "groundbreaking innovation",
      "unparalleled excellence",
      "a seamless journey",
      "a diverse tapestry",
      "ultimate solution",
      "one-stop shop",
      "all-in-one platform",
      "future-proof",
      "game-changing",
      "trusted by leading brands",
  };
}

// Fills Config::templates.ban with regex patterns written with doubled backslashes, so the C++
// literal "\\b" reaches the pattern as the word-boundary escape; the first nine anchor with a bare
// ^, while "subject:" and "re:" add the inline (?m) flag, which in common regex syntax lets ^
// match after each line break.
StringList templates() {
  return {
      "^in conclusion",
      "^overall",
      "^in summary",
      "^in essence",
      "^future prospects include",
      "^in today’s fast-paced world",
      "^in today's fast-paced world",
      "^in today’s ever-evolving world",
      "^in today's ever-evolving world",
      "\\bit is worth noting\\b",
      "\\bit is important to note\\b",
      "\\bit should be mentioned\\b",
      "\\bit is worth considering\\b",
      "\\bone might argue\\b",
      "\\bone could contend\\b",
      "\\bbased on the information provided\\b",
      "\\baccording to the data\\b",
      "\\bevidently, this suggests\\b",
      "\\bnot (?:just|only)\\b.+\\bbut (?:also|rather)\\b",
      "\\bno [^,.;]+, no [^,.;]+, just [^,.;]+",
      "\\bplay(?:s)? a significant role in shaping\\b",
      "\\baims to explore\\b",
      "\\btoday’s fast-paced world\\b",
      "\\btoday's fast-paced world\\b",
      "(?m)^subject:",
      "(?m)^re:",
      "\\bas an ai language model\\b",
      "\\bas a language model\\b",
      "\\bmy (?:knowledge|training) (?:cutoff|cut-off)\\b",
      "\\bi (?:do not|don't) have access\\b",
      "\\bi (?:do not|don't) have the ability\\b",
      "\\bi cannot access\\b",
      "\\bi hope this helps\\b",
      "\\blet me know if you have any questions\\b",
      "\\bfeel free to reach out\\b",
      "\\bin this (?:article|post)\\b",
      "\\bthis (?:article|post) (?:covers|explores|will cover)\\b",
      "\\blet's dive in\\b",
      "\\bas technology continues to evolve\\b",
      "\\bin an? ever-evolving (?:world|landscape|industry)\\b",
      "\\bin the modern (?:world|era)\\b",
      "\\bat the end of the day\\b",
      "\\bthe following (?:section|sections) (?:covers|cover|will cover)\\b",
      "\\bchallenges and opportunities\\b",
      "\\bfuture (?:outlook|directions|prospects)\\b",
      "\\bdespite these challenges\\b",
      "\\blooking ahead\\b",
      "\\bkey takeaways?\\b",
  };
}

// Fills Config::weasel.ban with plain phrases; "it should be mentioned that" and "it is worth
// considering that" also appear, without "that", as bounded patterns in templates().
StringList weasel() {
  return {
      "some critics argue",
      "experts say",
      "observers noted",
      "industry reports show",
      "it should be mentioned that",
      "it is worth considering that",
      "it could be suggested that",
      "many experts believe",
      "it is widely believed",
      "it is often said",
      "some would argue",
      "various sources suggest",
      "some sources say",
      "research suggests",
      "studies show",
  };
}

// Fills Config::marketing_cliches.ban; "state-of-the-art" and "next-generation" repeat buzzwords,
// and "act now" also stands in call_to_action_phrases().
StringList marketing_cliches() {
  return {
      "unlock the power of",
      "revolutionise the way",
      "revolutionize the way",
      "take your business to the next level",
      "game-changing solution",
      "unparalleled excellence",
      "cutting-edge technology",
      "seamlessly integrated",
      "state-of-the-art",
      "disruptive innovation",
      "next-generation",
      "seamless experience",
      "delightful experience",
      "unlock your potential",
      "empower your",
      "limited time offer",
      "don’t miss out",
      "don't miss out",
      "act now",
  };
}

// Goes into ProfileRules.call_to_action_phrases through default_profile_rules, so it reaches
// Config::profile_defaults rather than a top-level key; a ProfileRules built with {} leaves it
// empty.
StringList call_to_action_phrases() {
  return {
      "start your free trial",
      "try it free",
      "get started for free",
      "download today",
      "get started now",
      "join thousands",
      "join the revolution",
      "book a demo",
      "contact sales",
      "subscribe now",
      "join the waitlist",
      "reserve your spot",
      "apply now",
      "get early access",
      "limited seats",
      "act now",
      "unlock access",
      "claim your offer",
  };
}

// Becomes profile_defaults.cadence_starts, set beside cadence_limit 2 in the same builder; the
// three entries are single lowercase words.
StringList cadence_starts() {
  return {
      "we",
      "our",
      "quillmark",
  };
}

// Becomes profile_defaults.broad_terms; single nouns, with "ecosystem" and "journey" also standing
// alone in buzzwords().
StringList broad_terms() {
  return {
      "solution",
      "platform",
      "ecosystem",
      "experience",
      "vision",
      "mission",
      "innovation",
      "framework",
      "learnings",
      "journey",
  };
}

// Becomes profile_defaults.confidence_phrases; hyphenated entries such as "best-in-class" keep
// their hyphens, as in the other lists.
StringList confidence_phrases() {
  return {
      "industry-leading",
      "world-class",
      "unrivaled",
      "leading provider",
      "best-in-class",
      "top-tier",
      "number one",
      "unmatched",
      "trusted by leading brands",
  };
}

// Fills Whitelist::allowed_typos; the three entries are kept exactly as written.
StringList allowed_typos() {
  return {
      "detmerinsitc",
      "analye",
      "parallesl",
  };
}

// Fills Whitelist::allowed_phrases, the second list Whitelist::default_value sets.
StringList allowed_phrases() {
  return {
      "and then",
      "just ship it",
      "we move on",
  };
}

StringList repo_ignore_globs() {
  return {
      "vendor/**",
      "third_party/**",
      "node_modules/**",
      "**/*.min.*",
      "dist/**",
      "build/**",
      "**/.git/**",
      "target/**",
      "reports/**",
      "**/reports/**",
      "**/flow-proposal.md",
      "**/flow-audit.json",
      "**/node_modules/**",
      "**/dist/**",
      "**/build/**",
      "**/target/**",
      "**/out/**",
      "**/coverage/**",
      "**/.idea/**",
  };
}

StringList repo_slop_globs() {
  return {
      "**/*copy*",
      "**/*backup*",
      "**/*old*",
      "**/*new*",
      "**/*final*",
      "**/*(1)*",
      "**/*(2)*",
      "**/*-draft*",
  };
}

// Fills RepoRules::banned_dirs with bare names, no slashes or glob characters, unlike the
// neighbouring glob lists.
StringList repo_banned_dirs() {
  return {
      "__pycache__",
      ".pytest_cache",
      ".idea",
      ".vscode",
      ".DS_Store",
      "Thumbs.db",
  };
}

// Fills RepoRules::suspicious_filenames with one regex whose (?i) prefix makes the whole
// alternation case-insensitive; \\(\\d+\\) escapes the parentheses, so it matches a literal "(2)"
// or "(10)".
StringList repo_suspicious_filenames() {
  return {
      "(?i)(copy|backup|old|new|final(_?final)?|final2|\\(\\d+\\)|-draft|cleanup|helper|utils2|script_final)",
  };
}

// Fills RepoRules::large_json_globs, covering .json, .yaml and .yml files at any depth.
StringList repo_large_json_globs() {
  return {
      "**/*.json",
      "**/*.yaml",
      "**/*.yml",
  };
}

StringList repo_allow_large_json_globs() {
  return {
      "fixtures/**",
      "tests/fixtures/**",
      "data/raw/**",
  };
}

// Fills CommentPolicy::keywords; unlike the other lists these are uppercase, and "QUICK AND DIRTY"
// contains the separate entry "DIRTY".
StringList comment_keywords() {
  return {
      "TODO",
      "FIXME",
      "HACK",
      "XXX",
      "KLUDGE",
      "TEMP",
      "WORKAROUND",
      "BUG",
      "WIP",
      "OPTIMIZE",
      "CHEAT",
      "DIRTY",
      "QUICK AND DIRTY",
  };
}

// Fills FlowRules::allowed_reasons with five lowercase single words, the only list
// FlowRules::default_value assigns.
StringList flow_allowed_reasons() {
  return {
      "variation",
      "isolation",
      "reuse",
      "policy",
      "volatility",
  };
}

// Fills OrganizeConfig::data_extensions; extensions are written without a leading dot, as in
// script_extensions().
StringList organize_data_extensions() {
  return {
      "csv",
      "xlsx",
      "xls",
      "json",
      "parquet",
      "sqlite",
      "db",
  };
}

// Fills OrganizeConfig::script_extensions with six bare extensions; "sh" and "bash" are separate
// entries.
StringList organize_script_extensions() {
  return {
      "py",
      "sh",
      "bash",
      "ps1",
      "rb",
      "pl",
  };
}

// Fills OrganizeConfig::legacy_patterns with name globs that carry no directory part; "*_v[0-9]*"
// uses a character class, so "report_v2.csv" fits while "report_vx.csv" does not, and "Copy of *"
// keeps its capital and space.
StringList organize_legacy_patterns() {
  return {
      "*_v[0-9]*",
      "*_old*",
      "*.bak",
      "*~",
      "*.orig",
      "*_backup*",
      "*_copy*",
      "Copy of *",
  };
}

// Fills OrganizeConfig::script_directories with bare directory names, no slashes; none of them
// also appears in data_directories().
StringList organize_script_directories() {
  return {
      "scripts",
      "bin",
      "tools",
      "utils",
      "scratch",
      "experiments",
      "analysis",
      "poc",
  };
}

// Fills OrganizeConfig::data_directories; singular and plural forms ("output"/"outputs",
// "export"/"exports") are separate entries.
StringList organize_data_directories() {
  return {
      "data",
      "assets",
      "fixtures",
      "testdata",
      "public",
      "output",
      "outputs",
      "reports",
      "artifacts",
      "exports",
      "export",
  };
}

StringList organize_ignore_globs() {
  return {
      "node_modules/**",
      ".git/**",
      "target/**",
      "dist/**",
      "build/**",
      "__pycache__/**",
      ".venv/**",
      "venv/**",
  };
}

// The only builder returning one string; CommentPolicy::default_value stores it in the optional
// ticket_reference_regex, where (?i) lets "Issue" or "JIRA" match and #\\d+ matches "#42".
std::string ticket_reference_regex() { return "(?i)(ticket|issue|jira|#\\d+)"; }

}  // namespace quillmark::default_lists
