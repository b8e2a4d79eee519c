/*
 * `GitError` holds a kind plus a text, an exit status and an OS error. Each factory fills only the
 * fields its kind uses and leaves the rest empty or zero. `message` builds the user-facing text,
 * and `debug` builds a structural form, one-line or indented. `to_error` wraps the message and
 * adds the OS error's message as a cause only for `Io`.
 */
#include "orvo_git/error.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

#include "orvo_sys/text.hpp"

namespace orvo::git {
namespace {

// `Name(value)`, or with `pretty` the value on lines of its own, each indented by four blanks.
std::string tuple(std::string_view name, const std::string& value, bool pretty) {
  if (!pretty) {
    return fmt::format("{}({})", name, value);
  }
  std::string indented;
  // After each newline, four blanks are added so that later lines line up under the first, which
  // the format also indents. With `pretty`, "a\nb" becomes "Name(\n    a\n    b,\n)".
  for (const char c : value) {
    indented += c;
    if (c == '\n') {
      indented += "    ";
    }
  }
  return fmt::format("{}(\n    {},\n)", name, indented);
}

}  // namespace

GitError GitError::git_not_found() {
  return GitError(Kind::GitNotFound, {}, 0, {});
}

GitError GitError::not_a_repo(std::string text) {
  return GitError(Kind::NotARepo, std::move(text), 0, {});
}

GitError GitError::command_failed(int status, std::string stderr_text) {
  return GitError(Kind::CommandFailed, std::move(stderr_text), status, {});
}

GitError GitError::io(sys::OsError error) {
  return GitError(Kind::Io, {}, 0, error);
}

GitError GitError::other(std::string text) {
  return GitError(Kind::Other, std::move(text), 0, {});
}

// Only `Io` has an underlying cause; every other kind gives nothing, so `to_error` adds no cause
// for them.
std::optional<sys::OsError> GitError::source() const {
  if (kind_ == Kind::Io) {
    return os_;
  }
  return std::nullopt;
}

std::string GitError::message() const {
  switch (kind_) {
    case Kind::GitNotFound:
      return "git not found on PATH";
    case Kind::NotARepo:
      return fmt::format("not a git repository: {}", text_);
    case Kind::CommandFailed:
      return fmt::format("git failed ({}): {}", status_, text_);
    case Kind::Io:
      return fmt::format("io: {}", os_.message());
    case Kind::Other:
      return text_;
  }
  // Reached only for a kind value outside the enumerators.
  return text_;
}

std::string GitError::debug(bool pretty) const {
  switch (kind_) {
    case Kind::GitNotFound:
      return "GitNotFound";
    case Kind::NotARepo:
      return tuple("NotARepo", sys::debug_quoted(text_), pretty);
    case Kind::CommandFailed:
      return sys::debug_struct(
          "CommandFailed",
          {{"status", std::to_string(status_)}, {"stderr", sys::debug_quoted(text_)}}, pretty);
    case Kind::Io:
      return tuple("Io", os_.debug(pretty), pretty);
    case Kind::Other:
      return tuple("Other", sys::debug_quoted(text_), pretty);
  }
  return {};
}

core::Error GitError::to_error() const {
  std::vector<std::string> causes;
  if (const auto cause = source()) {
    causes.push_back(cause->message());
  }
  return core::Error(message(), std::move(causes));
}

// Only the OS error's code is compared. Every factory except `io` passes `{}` for it, so those
// kinds compare on text and status alone.
bool operator==(const GitError& a, const GitError& b) {
  return a.kind_ == b.kind_ && a.text_ == b.text_ && a.status_ == b.status_ &&
         a.os_.code == b.os_.code;
}

}  // namespace orvo::git
