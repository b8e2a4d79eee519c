#pragma once

#include <filesystem>
#include <utility>

#include <tl/expected.hpp>

#include "orvo_sys/os_error.hpp"
#include "orvo_sys/unique_fd.hpp"

namespace orvo::sys {

// An advisory lock (flock) on a directory, taken through a read-only descriptor of the directory
// itself and held until the object goes away. Shared locks exclude exclusive ones; an exclusive
// lock excludes every other, also one taken through another descriptor in the same process.
class DirLock {
 public:
  enum class Mode { Shared, Exclusive };

  // Opens `dir` (the current directory when empty) and waits until the lock is granted. Fails
  // when the directory cannot be opened or locked.
  [[nodiscard]] static tl::expected<DirLock, OsError> take(const std::filesystem::path& dir,
                                                           Mode mode);

  DirLock(DirLock&& other) noexcept = default;
  DirLock& operator=(DirLock&&) = delete;

 private:
  explicit DirLock(UniqueFd fd) : fd_(std::move(fd)) {}
  // Closing the only descriptor of the open directory releases the lock.
  UniqueFd fd_;
};

}  // namespace orvo::sys
