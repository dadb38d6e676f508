// SetupError: the error value of configuration loading and analyzer construction.
// A message with an ordered chain of causes; its one-line form is
// "message: cause: cause". Thread safety: a plain value type.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillmark {

class SetupError {
 public:
  SetupError() = default;
  explicit SetupError(std::string message) : message_(std::move(message)) {}

  // A new error whose message is `context` and whose causes are `cause` followed by its own causes.
  static SetupError with_context(std::string context, const SetupError& cause);
  // A new error with `context` as message and a single cause text.
  static SetupError with_cause(std::string context, std::string cause);

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // "message: cause1: cause2 ..."
  std::string to_string() const;

  bool operator==(const SetupError&) const = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

}  // namespace quillmark
