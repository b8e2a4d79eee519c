/*
 * Checks GitError's text forms against one shared table. message() is the user text; debug() is
 * one line and debug(true) is spread over indented lines. The table also covers conversion to the
 * general core::Error, where only Io errors keep their OS error as a cause. kCases feeds both the
 * formatting test and the conversion test.
 */
#include "orvo_git/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "orvo_git/test_print.hpp"

namespace orvo::git {
namespace {

// One GitError with its expected user message, its one-line debug form and its multi-line debug
// form.
struct Case {
  GitError error;
  std::string message;
  std::string debug;
  std::string pretty;
};

const Case kCases[] = {
    {GitError::git_not_found(), "git not found on PATH", "GitNotFound", "GitNotFound"},
    {GitError::not_a_repo("/u/src/gone"), "not a git repository: /u/src/gone",
     R"(NotARepo("/u/src/gone"))", "NotARepo(\n    \"/u/src/gone\",\n)"},
    {GitError::command_failed(128, "fatal: not a git repository"),
     "git failed (128): fatal: not a git repository",
     R"(CommandFailed { status: 128, stderr: "fatal: not a git repository" })",
     "CommandFailed {\n    status: 128,\n    stderr: \"fatal: not a git repository\",\n}"},
    // An empty standard error leaves the template's blank after the colon.
    {GitError::command_failed(1, ""),
     "git failed (1): ", R"(CommandFailed { status: 1, stderr: "" })",
     "CommandFailed {\n    status: 1,\n    stderr: \"\",\n}"},
    {GitError::command_failed(-1, "say \"hi\"\\\tnow\x01\xC2\x85\xC3\xA9"),
     "git failed (-1): say \"hi\"\\\tnow\x01\xC2\x85\xC3\xA9",
     R"(CommandFailed { status: -1, stderr: "say \"hi\"\\\tnow\u{1}\u{85})"
     "\xC3\xA9\" }",
     "CommandFailed {\n    status: -1,\n    stderr: \"say \\\"hi\\\"\\\\\\tnow\\u{1}\\u{85}"
     "\xC3\xA9\",\n}"},
    {GitError::io(sys::OsError{ENOENT}), "io: No such file or directory (os error 2)",
     R"(Io(Os { code: 2, kind: NotFound, message: "No such file or directory" }))",
     "Io(\n    Os {\n        code: 2,\n        kind: NotFound,\n"
     "        message: \"No such file or directory\",\n    },\n)"},
    {GitError::io(sys::OsError{EACCES}), "io: Permission denied (os error 13)",
     R"(Io(Os { code: 13, kind: PermissionDenied, message: "Permission denied" }))",
     "Io(\n    Os {\n        code: 13,\n        kind: PermissionDenied,\n"
     "        message: \"Permission denied\",\n    },\n)"},
    {GitError::other("path already exists: /w/feat"), "path already exists: /w/feat",
     R"(Other("path already exists: /w/feat"))",
     "Other(\n    \"path already exists: /w/feat\",\n)"},
};

TEST(GitError, ShowsEachKindInItsTextAndDebugForms) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.debug(true), c.pretty);
  }
}

TEST(GitError, BecomesAGeneralErrorWithOnlyTheIoErrorAsCause) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // The message is carried over unchanged for every kind.
    const core::Error error = c.error.to_error();
    EXPECT_EQ(error.message(), c.message);
    if (c.error.kind() == GitError::Kind::Io) {
      // An Io error gives exactly one cause, its OS error's message; every other kind has no
      // source and no causes.
      EXPECT_EQ(error.causes(), std::vector<std::string>{c.error.source()->message()});
    } else {
      EXPECT_FALSE(c.error.source());
      EXPECT_TRUE(error.causes().empty());
    }
  }
  // report() puts the message, a blank line, a "Caused by:" header and then each cause indented
  // four spaces.
  EXPECT_EQ(GitError::io(sys::OsError{ENOENT}).to_error().report(),
            "io: No such file or directory (os error 2)\n\nCaused by:\n"
            "    No such file or directory (os error 2)");
}

TEST(GitError, ConvertsWhereAGeneralResultIsExpected) {
  // The lambda compiles only through an implicit conversion from GitResult to core::Result, which
  // carries either the value or the error's message.
  const auto general = [](GitResult<int> result) -> core::Result<int> { return result; };
  EXPECT_EQ(general(7).value(), 7);
  EXPECT_EQ(general(tl::unexpected(GitError::git_not_found())).error().message(),
            "git not found on PATH");
}

}  // namespace
}  // namespace orvo::git
