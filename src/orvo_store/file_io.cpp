#include "orvo_store/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "orvo_sys/os_error.hpp"
#include "orvo_sys/text.hpp"
#include "orvo_sys/unique_fd.hpp"

namespace orvo::store {
namespace {

tl::unexpected<IoError> last_error() {
  return tl::unexpected(IoError::os(errno));
}

}  // namespace

IoError IoError::of(const sys::RegularFileError& error) {
  if (const auto* system = std::get_if<sys::OsError>(&error)) {
    return os(system->code);
  }
  return not_regular_file();
}

std::string IoError::message() const {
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
    return tl::unexpected(IoError::of(content.error()));
  }
  if (!sys::is_valid_utf8(*content)) {
    return tl::unexpected(IoError::invalid_utf8());
  }
  return std::move(*content);
}

IoResult<DirLock> DirLock::take(const std::filesystem::path& dir, Mode mode) {
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
  sys::UniqueFd fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return last_error();
  }
  const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) {
      return last_error();
    }
  }
  return DirLock(std::move(fd));
}

}  // namespace orvo::store
