/*
 * Takes an advisory `flock` through a descriptor opened on the directory itself, and waits until
 * it is granted.
 */
#include "orvo_sys/dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace orvo::sys {

tl::expected<DirLock, OsError> DirLock::take(const std::filesystem::path& dir, Mode mode) {
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
  UniqueFd fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return tl::unexpected(OsError::last());
  }
  const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
  // `flock` blocks until the lock is granted; `EINTR` only restarts the wait, and any other error
  // is returned.
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) {
      return tl::unexpected(OsError::last());
    }
  }
  return DirLock(std::move(fd));
}

}  // namespace orvo::sys
