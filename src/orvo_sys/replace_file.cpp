#include "orvo_sys/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "orvo_sys/fs.hpp"
#include "orvo_sys/portable.hpp"
#include "orvo_sys/unique_fd.hpp"

namespace orvo::sys {
namespace {

tl::unexpected<OsError> last_error() {
  return tl::unexpected(OsError::last());
}

// The one temporary name a replacement of `file` uses.
std::filesystem::path temp_path_for(const std::filesystem::path& file) {
  std::filesystem::path temp = file;
  temp.replace_filename("." + file.filename().string() + ".tmp");
  return temp;
}

// Gives the new file the old one's owner and group when the process runs as root, so that a
// replacement made as root in a user's folder does not hand the user's file to root. Only root
// can give a file away; a refusal (a file system without owners) leaves the process's own, as a
// new file has.
void keep_owner(int fd, const struct stat& old) {
  if (::geteuid() == 0) {
    [[maybe_unused]] const int kept = ::fchown(fd, old.st_uid, old.st_gid);
  }
}

// Writes `content` at the file's offset and waits until it is on disk.
tl::expected<void, OsError> write_durably(int fd, std::string_view content) {
  if (auto written = write_all(fd, content); !written) {
    return written;
  }
  if (const int error = sync_to_disk(fd); error != 0) {
    return tl::unexpected(OsError{error});
  }
  return {};
}

// Writes `content` into the open temporary file and makes it durable, with the owner and the
// permission bits of the file it will replace when that exists.
tl::expected<void, OsError> fill_temp(int fd, const struct stat* old, std::string_view content) {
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
tl::expected<void, OsError> replace_through_temp(const std::filesystem::path& file,
                                                 const struct stat* old, std::string_view content) {
  const std::filesystem::path temp = temp_path_for(file);
  // A leftover of a replacement that was killed; when it cannot be removed, the exclusive create
  // below reports why.
  ::unlink(temp.c_str());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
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

bool is_permission_error(const OsError& error) {
  return error.code == EACCES || error.code == EPERM;
}

// Truncates the open file and writes `content` into it.
tl::expected<void, OsError> rewrite(int fd, std::string_view content) {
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

tl::expected<void, OsError> replace_file(const std::filesystem::path& file,
                                         std::string_view content) {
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
  const auto fd = open_regular(file, O_WRONLY);
  if (!fd) {
    return replaced;
  }
  return rewrite(fd->get(), content);
}

}  // namespace orvo::sys
