// The compiled-in phrase, pattern, glob and name lists of the default configuration.
// Each function builds a fresh list in its fixed order (the order is part of the value).
// Thread safety: pure functions.
#pragma once

#include <string>

#include "config/config.hpp"

namespace quillmark::default_lists {

StringList buzzwords();
StringList transitions();
StringList puffery();
StringList templates();
StringList weasel();
StringList marketing_cliches();
StringList call_to_action_phrases();
StringList cadence_starts();
StringList broad_terms();
StringList confidence_phrases();
StringList allowed_typos();
StringList allowed_phrases();
StringList repo_ignore_globs();
StringList repo_slop_globs();
StringList repo_banned_dirs();
StringList repo_suspicious_filenames();
StringList repo_large_json_globs();
StringList repo_allow_large_json_globs();
StringList comment_keywords();
StringList flow_allowed_reasons();
StringList organize_data_extensions();
StringList organize_script_extensions();
StringList organize_legacy_patterns();
StringList organize_script_directories();
StringList organize_data_directories();
StringList organize_ignore_globs();
std::string ticket_reference_regex();

}  // namespace quillmark::default_lists
