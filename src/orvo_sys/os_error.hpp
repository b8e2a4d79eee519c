#pragma once

#include <string>

namespace orvo::sys {

// An operating-system error number with the text users see for it.
struct OsError {
  int code = 0;

  // "{description} (os error {n})", the description being the C library's strerror text.
  [[nodiscard]] std::string message() const;

  // The text without its " (os error {n})" suffix.
  [[nodiscard]] std::string description() const;

  // The structural form for diagnostics, `Os { code: 2, kind: NotFound, message: "No such file
  // or directory" }`: the kind names the error's category ("Uncategorized" for a number without
  // one) and the description is quoted and escaped; `pretty` puts each field on its own line,
  // indented by four blanks.
  [[nodiscard]] std::string debug(bool pretty = false) const;

  // The error of the calling thread's errno.
  [[nodiscard]] static OsError last();
};

}  // namespace orvo::sys
