/*
 * Reads a whole regular file as UTF-8 text and maps the system layer's failures onto `IoError`. A
 * system error keeps its number; any other failure becomes `not_regular_file`.
 */
#include "orvo_store/file_io.hpp"

#include <utility>
#include <variant>

#include "orvo_sys/fs.hpp"
#include "orvo_sys/os_error.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::store {
namespace {

IoError io_error_of(const sys::RegularFileError& error) {
  if (const auto* system = std::get_if<sys::OsError>(&error)) {
    return IoError::os(system->code);
  }
  return IoError::not_regular_file();
}

}  // namespace

std::string IoError::message() const {
  // A numbered error takes its text from the system's description of the number; the others carry
  // the fixed text their factory gave them.
  return code_ ? sys::OsError{*code_}.message() : std::string(text_);
}

std::string IoError::debug() const {
  if (code_) {
    return sys::OsError{*code_}.debug();
  }
  return sys::debug_struct(
      "Error", {{"kind", std::string(kind_)}, {"message", sys::debug_quoted(text_)}}, false);
}

IoResult<std::string> read_text(const std::filesystem::path& file) {
  auto content = sys::read_regular_file(file);
  if (!content) {
    return tl::unexpected(io_error_of(content.error()));
  }
  // The UTF-8 check runs only once the whole file has been read.
  if (!sys::is_valid_utf8(*content)) {
    return tl::unexpected(IoError::invalid_utf8());
  }
  return std::move(*content);
}

}  // namespace orvo::store
