#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "orvo_git/error.hpp"

namespace orvo::git {

// The environment variables that tie git to one repository: those `git rev-parse --local-env-vars`
// names, less GIT_CONFIG_PARAMETERS and GIT_CONFIG_COUNT, which carry the user's settings for
// every repository. git, and the programs Orvo starts in a worktree, run without them, so that a
// GIT_DIR exported in the user's shell cannot turn them to another repository.
[[nodiscard]] const std::vector<std::string>& repository_variables();

// Runs the `git` found on PATH once in `cwd` with `args` (each one argument, no shell), standard
// input from the null device and without the repository variables, and returns its whole standard
// output decoded as UTF-8 lossily and untrimmed. Fails with `GitNotFound` when git is not on PATH,
// `NotARepo` (the directory's display form) when `cwd` does not exist or is not a directory,
// `CommandFailed` with the exit code (-1 after a signal) and the trimmed standard error when git
// does not exit with 0, and `Io` for any other start, read or wait failure.
[[nodiscard]] GitResult<std::string> git(const std::filesystem::path& cwd,
                                         const std::vector<std::string>& args);

// `git` with the standard output's bytes as git wrote them, for output that names a path on
// disk, where a lossy decoding would name another path.
[[nodiscard]] GitResult<std::string> git_bytes(const std::filesystem::path& cwd,
                                               const std::vector<std::string>& args);

// `git` with the output dropped: success, or the same errors.
[[nodiscard]] GitResult<void> git_ok(const std::filesystem::path& cwd,
                                     const std::vector<std::string>& args);

}  // namespace orvo::git
