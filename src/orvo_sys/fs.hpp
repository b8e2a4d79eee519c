#pragma once

#include <filesystem>
#include <optional>

#include <tl/expected.hpp>

#include "orvo_sys/os_error.hpp"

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

}  // namespace orvo::sys
