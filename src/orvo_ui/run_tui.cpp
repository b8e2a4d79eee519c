/*
 * Runs the terminal interface: run_tui optionally adds a starting project, bootstraps the runtime,
 * opens the terminal and drives an EventLoop until it stops, then gives the terminal back. Each
 * turn draws a full frame from UiApp, applies a pending reload, waits for one event and passes
 * pastes and keys to the app. A key's outcome can quit, or hand the terminal to Pi or the editor
 * by suspending it, running the child and resuming it. After a foreground run, the loop carries
 * on.
 */
#include "orvo_ui/run_tui.hpp"

#include <chrono>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "orvo_core/path.hpp"
#include "orvo_git/exec.hpp"
#include "orvo_runtime/app.hpp"
#include "orvo_sys/process.hpp"
#include "orvo_ui/draw.hpp"

namespace orvo::ui {
namespace {

// Shows the agent's exit status when it was spawned, or the spawn error with a hint about PATH
// when it was not.
std::string agent_end_message(const tl::expected<sys::ExitStatus, sys::ProcessError>& status) {
  if (status) {
    return fmt::format("Pi exited ({})", sys::exit_status_text(*status));
  }
  return fmt::format("Pi failed: {} (is `pi` on PATH?)", status.error().message());
}

}  // namespace

EventLoop::EventLoop(term::TerminalSession& terminal, UiApp& app)
    : terminal_(terminal), app_(app), frame_(term::Rect{}) {}

// Returns true to keep looping, false to stop and an error to end the loop with it; the frame is
// drawn before the quit check, so the final state is shown once.
core::Result<bool> EventLoop::turn() {
  const term::Rect area = terminal_.size();
  // The buffer is rebuilt only when the terminal's size has changed.
  if (frame_.area() != area) {
    frame_ = term::Buffer(area);
  }
  draw(app_, frame_);
  if (auto drawn = terminal_.draw(frame_); !drawn) {
    return tl::unexpected(std::move(drawn.error()));
  }
  if (app_.quit) {
    return false;
  }
  // The reloaded data appears in the next turn's frame, not this one's.
  if (app_.needs_reload) {
    app_.reload_from_runtime();
    app_.needs_reload = false;
  }
  auto event = terminal_.poll_event(term::kEventWait);
  if (!event) {
    return tl::unexpected(std::move(event.error()));
  }
  if (term::termination_requested()) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  // A window message is taken on every turn, including one that times out with no event.
  app_.show_window_message(app_.runtime->take_window_message(), now);
  if (!*event) {
    app_.expire_toast(now);
    return true;
  }
  if (const auto* paste = std::get_if<term::PasteEvent>(&**event)) {
    app_.handle_paste(paste->text);
    return true;
  }
  // A resize only needs the next frame, which is drawn at the new size.
  const auto* key = std::get_if<term::KeyEvent>(&**event);
  if (key == nullptr) {
    return true;
  }
  auto outcome = app_.handle_key(*key);
  if (!outcome) {
    return tl::unexpected(std::move(outcome.error()));
  }
  // Quit stops the loop, a foreground run continues it only when suspend and resume succeed, and
  // every other outcome continues it.
  return std::visit(
      [&](auto& result) -> core::Result<bool> {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, Quit>) {
          return false;
        } else if constexpr (std::is_same_v<T, RunForeground>) {
          return run_agent_in_foreground(terminal_, app_, result.path).map([] { return true; });
        } else if constexpr (std::is_same_v<T, RunEditor>) {
          return run_editor_in_foreground(terminal_, app_, result.path).map([] { return true; });
        } else {
          return true;
        }
      },
      *outcome);
}

core::Result<void> EventLoop::run() {
  for (;;) {
    auto more = turn();
    if (!more) {
      return tl::unexpected(std::move(more.error()));
    }
    if (!*more) {
      return {};
    }
  }
}

std::string agent_banner(const std::filesystem::path& dir) {
  return fmt::format("\n—— Orvo · Pi @ {} ——\n\n", core::display(dir));
}

core::Result<void> run_agent_in_foreground(term::TerminalSession& terminal, UiApp& app,
                                           const std::filesystem::path& dir) {
  if (auto suspended = terminal.suspend(); !suspended) {
    return suspended;
  }
  terminal.print(agent_banner(dir));
  // The child runs in `dir`, finds that directory in ORVO_WORKTREE, and does not inherit this
  // process's git repository variables.
  const sys::Command command{
      .program = app.runtime->prefs_pi_bin(),
      .args = {},
      .cwd = dir,
      .env = {{"ORVO_WORKTREE", dir.native()}},
      .unset_env = git::repository_variables(),
  };
  // The message's five seconds start when the agent has ended, not when it started.
  std::string message = agent_end_message(sys::spawn_and_wait(command, terminal.child_streams()));
  app.show_agent_end(std::move(message), std::chrono::steady_clock::now());
  // When resume fails, the error is returned and no reload is requested.
  if (auto resumed = terminal.resume(); !resumed) {
    return resumed;
  }
  app.needs_reload = true;
  return {};
}

core::Result<void> run_editor_in_foreground(term::TerminalSession& terminal, UiApp& app,
                                            const std::filesystem::path& dir) {
  if (auto suspended = terminal.suspend(); !suspended) {
    return suspended;
  }
  auto opened = app.runtime->handle(runtime::OpenEditor{dir, terminal.child_streams()});
  // An editor failure becomes a toast, so only suspend or resume failures end the loop.
  app.show_toast(opened ? std::string("opened editor") : "editor: " + opened.error().message());
  return terminal.resume();
}

core::Result<void> run_tui(std::shared_ptr<runtime::Runtime> runtime,
                           std::optional<std::string> start_path) {
  if (start_path) {
    // A failed AddProject returns before the terminal is opened, so nothing needs restoring.
    if (auto added = runtime->handle(runtime::AddProject{std::move(*start_path)}); !added) {
      return added;
    }
  }
  runtime->bootstrap();
  auto terminal = term::TerminalSession::open();
  if (!terminal) {
    return tl::unexpected(std::move(terminal.error()));
  }
  UiApp app(std::move(runtime));
  app.reload_from_runtime();
  const core::Result<void> result = EventLoop(*terminal, app).run();
  // A failure to give the terminal back outranks the loop's own result.
  if (auto restored = terminal->restore(); !restored) {
    return restored;
  }
  return result;
}

}  // namespace orvo::ui
