#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "orvo_sys/os_error.hpp"
#include "orvo_sys/unique_fd.hpp"

namespace orvo::sys {

// The absolute form of `path` with symbolic links, "." and ".." resolved (realpath). Fails when
// the path names nothing, cannot be resolved, or holds a NUL byte (EINVAL).
[[nodiscard]] tl::expected<std::filesystem::path, OsError> canonicalize(
    const std::filesystem::path& path);

// Whether `path` names something, symbolic links followed. Only "not found" counts as absence
// (a dangling link is absent); any other failure to examine it is an error, EINVAL for a path
// holding a NUL byte.
[[nodiscard]] tl::expected<bool, OsError> file_exists(const std::filesystem::path& path);

// `file_exists` with every failure taken for absence.
[[nodiscard]] bool path_exists(const std::filesystem::path& path);

// The path without its last component, worked out on the text alone: "/a/b" and "/a/b/" give
// "/a", "/a" gives "/", "b" gives the empty path; "/" and the empty path have none.
[[nodiscard]] std::optional<std::filesystem::path> parent(const std::filesystem::path& path);

// The file that `path` names once its symbolic links are followed: `path` itself when it is no
// link or does not exist, else the link's target, followed in turn, also when the last target
// does not exist yet (a relative target counts from the link's folder). Fails when a path cannot
// be examined or a link read, with ELOOP after more links than the system itself follows, and
// with EINVAL for a path holding a NUL byte.
[[nodiscard]] tl::expected<std::filesystem::path, OsError> resolve_links(
    const std::filesystem::path& path);

// Creates the directory `path` and every missing ancestor; directories that already exist are
// fine and an empty path is nothing to create. Fails with the error of the first directory that
// could not be made (directories made before it stay).
[[nodiscard]] tl::expected<void, OsError> create_dir_all(const std::filesystem::path& path);

// A path that opens as neither a regular file nor a directory: a FIFO, a device, a socket. It
// has no error number.
struct NotARegularFile {};

// Why a regular file could not be opened or read: the operating system's error (EISDIR for a
// directory), or NotARegularFile.
using RegularFileError = std::variant<OsError, NotARegularFile>;

// Opens `file`, symbolic links followed, with `flags` (O_RDONLY or O_WRONLY) when it is a regular
// file; the descriptor is closed on exec. Never waits: the open of a FIFO would wait for its
// other end, so the file is opened non-blocking and never as the controlling terminal, and what
// was opened is checked before anything is read or written. Fails with EINVAL for a path
// holding a NUL byte.
[[nodiscard]] tl::expected<UniqueFd, RegularFileError> open_regular(
    const std::filesystem::path& file, int flags);

// Writes all of `bytes` to `fd`, again after an interrupted or partial write. Fails with the
// error of the write that failed (EIO for one that wrote nothing).
[[nodiscard]] tl::expected<void, OsError> write_all(int fd, std::string_view bytes);

// The whole content of the regular file `file`, opened as `open_regular` opens it. Fails as
// `open_regular` does, and on any read error.
[[nodiscard]] tl::expected<std::string, RegularFileError> read_regular_file(
    const std::filesystem::path& file);

}  // namespace orvo::sys
