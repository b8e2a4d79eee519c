#pragma once

#include <gmock/gmock.h>

#include <cctype>
#include <string>
#include <string_view>

namespace orvo::test {

// Whether `text` is `prefix` followed by Orvo's report of a git refusal, "git failed (N): fatal:
// …", whose first line names `subject`. Only that much holds for every git: the words and the
// status change between versions (an unknown base is "not a valid object name: 'nope'" with 255
// up to git 2.41 and "invalid reference: nope" with 128 from 2.42 on), and git 2.45 and later
// follow some refusals with hint: lines.
inline bool is_git_refusal(std::string_view text, std::string_view prefix,
                           std::string_view subject) {
  const std::string_view lead = "git failed (";
  if (!text.starts_with(prefix) || !text.substr(prefix.size()).starts_with(lead)) {
    return false;
  }
  std::string_view rest = text.substr(prefix.size() + lead.size());
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])) != 0) {
    ++digits;
  }
  rest.remove_prefix(digits);
  const std::string_view fatal = "): fatal: ";
  if (digits == 0 || !rest.starts_with(fatal)) {
    return false;
  }
  const std::string_view first_line = rest.substr(0, rest.find('\n'));
  return first_line.find(subject, fatal.size()) != std::string_view::npos;
}

MATCHER_P2(IsGitRefusal, prefix, subject,
           std::string(negation ? "is not" : "is") + " \"" + std::string(prefix) +
               "git failed (N): fatal: …\" naming " + std::string(subject) + " in its first line") {
  return is_git_refusal(arg, prefix, subject);
}

}  // namespace orvo::test
