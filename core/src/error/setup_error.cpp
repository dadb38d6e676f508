/*
 * Builds flat cause chains for errors and prints them on one line: the message, then each cause,
 * joined by ": ".
 */
#include "error/setup_error.hpp"

namespace quillmark {

SetupError SetupError::with_context(std::string context, const SetupError& cause) {
  SetupError error(std::move(context));
  error.causes_.reserve(1 + cause.causes_.size());
  // The cause's message goes first, then its own causes, so the chain stays one level deep:
  // context "a" over cause "b" with causes {"c"} gives causes {"b","c"}, printed "a: b: c".
  error.causes_.push_back(cause.message_);
  error.causes_.insert(error.causes_.end(), cause.causes_.begin(), cause.causes_.end());
  return error;
}

SetupError SetupError::with_cause(std::string context, std::string cause) {
  SetupError error(std::move(context));
  error.causes_.push_back(std::move(cause));
  return error;
}

std::string SetupError::to_string() const {
  std::string out = message_;
  for (const auto& cause : causes_) {
    out += ": ";
    out += cause;
  }
  return out;
}

}  // namespace quillmark
