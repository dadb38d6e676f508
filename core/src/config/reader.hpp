// Reading a YAML value tree into a Config: lenient about keys, strict about values.
// Errors are the exact reading messages ("invalid type: ..., expected ..."); the caller adds
// its own context. Thread safety: pure functions.
#pragma once

#include <string>

#include "config/config.hpp"
#include "util/result.hpp"
#include "yaml/value.hpp"

namespace quillmark {

// The reading error: one message that names neither the key nor a position.
struct ConfigReadError {
  std::string message;
};

Result<Config, ConfigReadError> read_config_from_value(yaml::Value value);

}  // namespace quillmark
