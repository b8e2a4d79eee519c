#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace orvo::store {

// An input/output failure: an operating-system error number, a file whose content is not UTF-8
// text, or a file that is not a regular file (a FIFO, a device, a socket).
class IoError {
 public:
  [[nodiscard]] static IoError os(int code) { return IoError(code, {}, {}); }
  [[nodiscard]] static IoError invalid_utf8() {
    return IoError(std::nullopt, "InvalidData", "stream did not contain valid UTF-8");
  }
  [[nodiscard]] static IoError not_regular_file() {
    return IoError(std::nullopt, "Other", "not a regular file");
  }

  // "{description} (os error {n})", "stream did not contain valid UTF-8" or
  // "not a regular file".
  [[nodiscard]] std::string message() const;

  // `Os { code: 2, kind: NotFound, message: "No such file or directory" }`, or
  // `Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }` and
  // `Error { kind: Other, message: "not a regular file" }`.
  [[nodiscard]] std::string debug() const;

 private:
  IoError(std::optional<int> code, std::string_view kind, std::string_view text)
      : code_(code), kind_(kind), text_(text) {}
  std::optional<int> code_;
  // The kind and the text of an error without a number.
  std::string_view kind_;
  std::string_view text_;
};

template <class T>
using IoResult = tl::expected<T, IoError>;

// The whole content of `file`, which must be a regular file holding UTF-8 text. Never waits for a
// writer: fails with EISDIR for a directory and IoError::not_regular_file() for anything else
// that is not a regular file (a FIFO would block the open and the read), on any read error, and
// with IoError::invalid_utf8() for other content.
[[nodiscard]] IoResult<std::string> read_text(const std::filesystem::path& file);

}  // namespace orvo::store
