/*
 * Thin wrappers over POSIX file calls that report failures as `OsError`: existence tests, link
 * resolution, recursive directory creation, and reading or writing without waiting for another
 * process. A path from the caller is checked for an embedded NUL before it reaches a system call,
 * since `c_str()` would end there and name another file; such a path fails with `EINVAL`.
 */
#include "orvo_sys/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace orvo::sys {
namespace {

// The links one path lookup follows at most on macOS (MAXSYMLINKS); Linux follows 40.
constexpr int kMaxLinks = 32;

bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

bool is_a_directory(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops trailing separators and trailing "." components, keeping a lone root.
std::string_view without_trailing_dots(std::string_view s) {
  // For "a/b/./" the loop drops "/" and then "/.", leaving "a/b"; "/" and "." are returned as they
  // are.
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.remove_suffix(1);
    } else if (s.size() > 1 && s.ends_with("/.")) {
      s.remove_suffix(2);
    } else {
      return s;
    }
  }
}

}  // namespace

tl::expected<std::filesystem::path, OsError> canonicalize(const std::filesystem::path& path) {
  if (has_nul(path)) {
    return tl::unexpected(OsError{EINVAL});
  }
  // `realpath` with a null buffer allocates the result, which `free` must release.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    return tl::unexpected(OsError::last());
  }
  return std::filesystem::path(resolved.get());
}

tl::expected<bool, OsError> file_exists(const std::filesystem::path& path) {
  if (has_nul(path)) {
    return tl::unexpected(OsError{EINVAL});
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return true;
  }
  // Only `ENOENT` means absent; any other failure, such as `EACCES` or `ENOTDIR`, is an error.
  if (errno == ENOENT) {
    return false;
  }
  return tl::unexpected(OsError::last());
}

bool path_exists(const std::filesystem::path& path) {
  // Any failure to examine the path reads as absent.
  return file_exists(path).value_or(false);
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& path) {
  const std::string_view s = without_trailing_dots(path.native());
  // An empty path, the root and "." have no parent. A name without a slash has the empty path as
  // parent.
  if (s.empty() || s == "/" || s == ".") {
    return std::nullopt;
  }
  const std::size_t slash = s.rfind('/');
  if (slash == std::string_view::npos) {
    return std::filesystem::path();
  }
  // For "/a//b/" the trimmed text is "/a//b" and the head "/a/", whose repeated slash is dropped,
  // giving "/a"; "/a" gives the empty head, hence "/".
  std::string_view head = s.substr(0, slash);
  while (head.size() > 1 && head.back() == '/') {
    head.remove_suffix(1);
  }
  return std::filesystem::path(head.empty() ? "/" : head);
}

tl::expected<std::filesystem::path, OsError> resolve_links(const std::filesystem::path& path) {
  if (has_nul(path)) {
    return tl::unexpected(OsError{EINVAL});
  }
  std::filesystem::path at = path;
  // Only the last component is followed here; links in the folders above it are left to the system
  // lookup. A chain of more than `kMaxLinks` links fails with `ELOOP`.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        return at;  // nothing there yet: the file a write would create
      }
      return tl::unexpected(OsError::last());
    }
    if (!S_ISLNK(st.st_mode)) {
      return at;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (error) {
      return tl::unexpected(OsError{error.value()});
    }
    // A relative target is taken from the link's folder and is not normalised: a link "d/l" to
    // "../f" gives "d/../f".
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return tl::unexpected(OsError{ELOOP});
}

tl::expected<void, OsError> create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) {
    return {};
  }
  if (has_nul(path)) {
    return tl::unexpected(OsError{EINVAL});
  }
  // The path itself is tried first. Only `ENOENT`, a missing parent, leads to making the parents
  // and trying again.
  if (::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  const OsError first = OsError::last();
  // Any other error counts as success only when a directory is already there, so a file of that
  // name still fails.
  if (first.code != ENOENT) {
    if (is_a_directory(path)) {
      return {};
    }
    return tl::unexpected(first);
  }
  const std::optional<std::filesystem::path> up = parent(path);
  // The root or "." reporting `ENOENT`: there is nothing above it to make.
  if (!up) {
    return tl::unexpected(first);
  }
  if (auto made = create_dir_all(*up); !made) {
    return made;
  }
  if (::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  const OsError again = OsError::last();
  // A directory that is there by the second attempt, made by someone else meanwhile, also counts
  // as success.
  if (is_a_directory(path)) {
    return {};
  }
  return tl::unexpected(again);
}

tl::expected<UniqueFd, RegularFileError> open_regular(const std::filesystem::path& file,
                                                      int flags) {
  if (has_nul(file)) {
    return tl::unexpected(OsError{EINVAL});
  }
  // `O_NONBLOCK` keeps the open from waiting for a FIFO's writer, and `O_NOCTTY` keeps a terminal
  // from becoming the controlling one. The type is then checked on the open descriptor, so it is
  // the type of the file actually opened.
  UniqueFd fd(::open(file.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    return tl::unexpected(OsError::last());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return tl::unexpected(OsError::last());
  }
  if (S_ISDIR(st.st_mode)) {
    return tl::unexpected(OsError{EISDIR});
  }
  if (!S_ISREG(st.st_mode)) {
    return tl::unexpected(NotARegularFile{});
  }
  return fd;
}

tl::expected<std::string, RegularFileError> read_regular_file(const std::filesystem::path& file) {
  auto opened = open_regular(file, O_RDONLY);
  if (!opened) {
    return tl::unexpected(opened.error());
  }
  const UniqueFd fd = std::move(*opened);
  std::string content;
  char chunk[8192];
  for (;;) {
    // `EINTR` restarts the read; a return of 0 ends the file and returns everything gathered.
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return tl::unexpected(OsError::last());
    }
    if (n == 0) {
      return content;
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
}

tl::expected<void, OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write that returns 0 for a non-empty buffer would loop without end, so it fails with
    // `EIO`.
    if (n <= 0) {
      return tl::unexpected(n < 0 ? OsError::last() : OsError{EIO});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace orvo::sys
