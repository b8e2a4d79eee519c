#include "orvo_store/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "orvo_sys/os_error.hpp"
#include "orvo_sys/portable.hpp"
#include "orvo_sys/text.hpp"
#include "orvo_sys/unique_fd.hpp"

namespace orvo::store {
namespace {

tl::unexpected<IoError> last_error() {
  return tl::unexpected(IoError::os(errno));
}

IoResult<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_error();
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The one temporary name a save of `file` uses.
std::filesystem::path temp_path_for(const std::filesystem::path& file) {
  std::filesystem::path temp = file;
  temp.replace_filename("." + file.filename().string() + ".tmp");
  return temp;
}

// Gives the new file the old one's owner and group when the process runs as root, so that a save
// made as root with a user's HOME does not hand the user's file to root. Only root can give a
// file away; a refusal (a file system without owners) leaves the process's own, as a new file
// has.
void keep_owner(int fd, const struct stat& old) {
  if (::geteuid() == 0) {
    [[maybe_unused]] const int kept = ::fchown(fd, old.st_uid, old.st_gid);
  }
}

// Writes `content` at the file's offset and waits until it is on disk.
IoResult<void> write_durably(int fd, std::string_view content) {
  if (auto written = write_all(fd, content); !written) {
    return written;
  }
  if (const int error = sys::sync_to_disk(fd); error != 0) {
    return tl::unexpected(IoError::os(error));
  }
  return {};
}

// Writes `content` into the open temporary file and makes it durable, with the owner and the
// permission bits of the file it will replace when that exists.
IoResult<void> fill_temp(int fd, const struct stat* old, std::string_view content) {
  if (old != nullptr) {
    keep_owner(fd, *old);
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      return last_error();
    }
  }
  return write_durably(fd, content);
}

// Writes `content` to the temporary file and renames it over `file`; on failure removes the
// temporary file it made.
IoResult<void> replace_through_temp(const std::filesystem::path& file, const struct stat* old,
                                    std::string_view content) {
  const std::filesystem::path temp = temp_path_for(file);
  // A leftover of a save that was killed; when it cannot be removed, the exclusive create below
  // reports why.
  ::unlink(temp.c_str());
  sys::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    return last_error();
  }
  auto result = fill_temp(fd.get(), old, content);
  if (result && ::close(fd.release()) != 0) {
    result = last_error();
  }
  if (result && ::rename(temp.c_str(), file.c_str()) != 0) {
    result = last_error();
  }
  if (!result) {
    ::unlink(temp.c_str());
  }
  return result;
}

bool is_permission_error(const IoError& error) {
  return error.os_code() == EACCES || error.os_code() == EPERM;
}

// Truncates the open file and writes `content` into it.
IoResult<void> rewrite(int fd, std::string_view content) {
  if (::ftruncate(fd, 0) != 0) {
    return last_error();
  }
  return write_durably(fd, content);
}

// The new content is already in place when this runs; a directory that cannot be synced only
// leaves the rename's durability to the file system's own schedule.
void sync_dir(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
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

IoResult<void> replace_file(const std::filesystem::path& file, std::string_view content) {
  struct stat old {};
  const bool has_old = ::stat(file.c_str(), &old) == 0;
  auto replaced = replace_through_temp(file, has_old ? &old : nullptr, content);
  if (replaced) {
    sync_dir(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
    return {};
  }
  if (!has_old || !is_permission_error(replaced.error())) {
    return replaced;
  }
  // The directory refuses new files, but the file itself may still be writable.
  const auto fd = sys::open_regular(file, O_WRONLY);
  if (!fd) {
    return replaced;
  }
  return rewrite(fd->get(), content);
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
