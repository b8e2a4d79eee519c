/*
 * Every git call goes through `git_bytes`. It runs git through `run_and_capture` with the
 * repository variables unset and turns start failures and nonzero statuses into a `GitError`.
 * `git` decodes its output as UTF-8, and `git_ok` drops the output.
 */
#include "orvo_git/exec.hpp"

#include "orvo_core/path.hpp"
#include "orvo_sys/process.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::git {
namespace {

// `Other` falls through to `Io`, which carries the OS error, as does any kind the switch does not
// list.
GitError start_error(const sys::ProcessError& error, const std::filesystem::path& cwd) {
  switch (error.kind) {
    case sys::ProcessError::Kind::ProgramNotFound:
      return GitError::git_not_found();
    case sys::ProcessError::Kind::DirectoryMissing:
      return GitError::not_a_repo(core::display(cwd));
    case sys::ProcessError::Kind::Other:
      break;
  }
  return GitError::io(error.os);
}

// Valid output, the common case, is handed on without copying.
std::string into_text(std::string&& bytes) {
  if (sys::is_valid_utf8(bytes)) {
    return std::move(bytes);
  }
  return sys::lossy_utf8(bytes);
}

GitError run_error(sys::Output&& output) {
  const std::string err = into_text(std::move(output.err));
  // A missing exit code, as after a signal, becomes -1. Standard error is decoded lossily before
  // it is trimmed, so the message is always valid UTF-8.
  return GitError::command_failed(output.status.code().value_or(-1),
                                  std::string(sys::trim_white_space(err)));
}

}  // namespace

const std::vector<std::string>& repository_variables() {
  // A function-local static is built once on first call, with initialisation that is thread-safe
  // by the language. The returned reference stays valid for the whole program.
  static const std::vector<std::string> names{
      "GIT_ALTERNATE_OBJECT_DIRECTORIES",
      "GIT_CONFIG",
      "GIT_OBJECT_DIRECTORY",
      "GIT_DIR",
      "GIT_WORK_TREE",
      "GIT_IMPLICIT_WORK_TREE",
      "GIT_GRAFT_FILE",
      "GIT_INDEX_FILE",
      "GIT_NO_REPLACE_OBJECTS",
      "GIT_REPLACE_REF_BASE",
      "GIT_PREFIX",
      "GIT_INTERNAL_SUPER_PREFIX",
      "GIT_SHALLOW_FILE",
      "GIT_COMMON_DIR",
  };
  return names;
}

GitResult<std::string> git_bytes(const std::filesystem::path& cwd,
                                 const std::vector<std::string>& args) {
  auto output = sys::run_and_capture(
      {.program = "git", .args = args, .cwd = cwd, .unset_env = repository_variables()});
  if (!output) {
    return tl::unexpected(start_error(output.error(), cwd));
  }
  // Any nonzero raw wait status counts as failure, whether git exited with a code or was ended by
  // a signal.
  if (output->status.raw != 0) {
    return tl::unexpected(run_error(std::move(*output)));
  }
  // The bytes pass on untouched; only `git` decodes them.
  return std::move(output->out);
}

GitResult<std::string> git(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  return git_bytes(cwd, args).map([](std::string&& bytes) { return into_text(std::move(bytes)); });
}

GitResult<void> git_ok(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  return git_bytes(cwd, args).map([](const std::string&) {});
}

}  // namespace orvo::git
