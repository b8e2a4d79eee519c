#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orvo_runtime/window_messages.hpp"

namespace orvo::runtime {

// The Terminal windows the agent is started in, through `osascript`, and what their programs
// report. Safe to use from several threads; its mutex is never held with another.
class TerminalWindows {
 public:
  // Has `osascript` tell Terminal to open a window whose shell changes into `worktree` and runs
  // `program` there, without waiting for it; what it writes to its standard error is kept for
  // `take_message`, its answer on standard output is dropped, and a failure to start it is
  // ignored. A path that is not UTF-8 cannot be written in the window's command line: no window
  // is asked for and "path is not valid UTF-8" is kept instead.
  void open(const std::filesystem::path& worktree, std::string_view program);

  // Reads, without waiting, what the window programs reported since the previous call: the last
  // non-empty line, if any.
  [[nodiscard]] std::optional<std::string> take_message();

 private:
  std::mutex mutex_;
  WindowMessages messages_;
};

}  // namespace orvo::runtime
