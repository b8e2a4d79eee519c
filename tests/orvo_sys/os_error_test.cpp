/*
 * Checks OsError::debug. The one-line form shows the errno, a kind named for that number
 * (Uncategorized when none matches, as for EPROTO) and the strerror text. debug(true) spreads the
 * same fields over indented lines, each ending in a comma.
 */
#include "orvo_sys/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvo::sys {
namespace {

TEST(OsError, DebugFormNamesTheCategoryOfTheNumber) {
  struct Case {
    int code;
    std::string kind;
  };
  const Case cases[] = {
      {ENOENT, "NotFound"},      {EDQUOT, "QuotaExceeded"},
      {ESPIPE, "NotSeekable"},   {ECONNREFUSED, "ConnectionRefused"},
      {EPROTO, "Uncategorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(OsError{c.code}.debug(), "Os { code: " + std::to_string(c.code) +
                                           ", kind: " + c.kind + ", message: \"" +
                                           std::strerror(c.code) + "\" }");
  }
  EXPECT_EQ(OsError{EACCES}.debug(true),
            "Os {\n    code: 13,\n    kind: PermissionDenied,\n"
            "    message: \"Permission denied\",\n}");
}

}  // namespace
}  // namespace orvo::sys
