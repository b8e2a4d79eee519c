#include "orvo_runtime/terminal_window.hpp"

#include <utility>

#include <fmt/format.h>

#include "orvo_runtime/app.hpp"
#include "orvo_sys/child_stderr.hpp"
#include "orvo_sys/process.hpp"
#include "orvo_sys/text.hpp"

namespace orvo::runtime {
namespace {

// The AppleScript string literal's body for `text`: each backslash and double quote escaped, so
// that the literal ends only where it is meant to.
std::string applescript_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// The script that has Terminal open a window whose shell changes into `worktree` and runs
// `program` there.
std::string terminal_script(const std::filesystem::path& worktree, std::string_view program) {
  const std::string line =
      fmt::format("cd {} && {}", shell_escape(worktree.native()), shell_escape(program));
  return fmt::format("tell application \"Terminal\" to do script \"{}\"", applescript_escape(line));
}

}  // namespace

void TerminalWindows::open(const std::filesystem::path& worktree, std::string_view program) {
  const std::lock_guard lock(mutex_);
  // The Terminal line is text: a path that is not UTF-8 cannot be written in it without naming
  // another folder.
  if (!sys::is_valid_utf8(worktree.native())) {
    messages_.post("path is not valid UTF-8");
    return;
  }
  // The window is not waited for and a failure to start osascript is not reported: the
  // session is recorded either way. Its output never goes to the terminal, where it would land
  // in the agent's screen or over Orvo's: Terminal's answer is dropped, and its errors are read
  // from a pipe and shown by the interface.
  auto window = sys::spawn_detached_with_stderr(
      sys::Command{"osascript", {"-e", terminal_script(worktree, program)}, {}, {}});
  if (window) {
    messages_.watch(std::move(window->err));
  }
}

std::optional<std::string> TerminalWindows::take_message() {
  const std::lock_guard lock(mutex_);
  return messages_.take();
}

}  // namespace orvo::runtime
