// Mouse reports reaching the built binary under tmux: Orvo asks for none, but an agent that is a
// full-screen program of its own can end (crash) with reporting still on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "e2e/run_orvo.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace orvo::test {
namespace {

TEST(MouseE2e, AnAgentLeavesMouseReportingOnOrvoSwitchesItOffAndAClickRemovesNothing) {
  // The two descriptions give curses different beginnings of a report: the decimal form's under
  // xterm-256color, the three-byte form's under tmux-256color.
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    TempDir tmp;
    GitRepo repo(tmp / "src" / "proj");
    const std::filesystem::path feat = tmp / "wt" / "feat";
    repo.add_worktree(feat, "feat");
    write_file(feat / "work.txt", "uncommitted\n");
    const std::filesystem::path home = tmp / "home";
    const std::filesystem::path bin = tmp / "bin";
    write_file(bin / "osascript", "#!/bin/sh\nexit 0\n", true);
    write_file(bin / "pi", "#!/bin/sh\nprintf '\\033[?1000h'\n", true);
    write_file(state_file(home),
               fmt::format(R"({{"projects":[],"prefs":{{"editor_cmd":"true","pi_bin":"{}",)"
                           R"("pi_extra_args":[],"default_start_pi_on_create":true}}}})",
                           (bin / "pi").string()));
    TmuxOptions options;
    options.home = home;
    options.term = term;
    options.env = {{"PATH", search_path_with(bin)}};
    Tmux tmux({ORVO_EXE, repo.path().string()}, options);
    ASSERT_TRUE(tmux.wait_for_text("j/k move")) << tmux.capture();

    tmux.send_keys({"j", "p"});
    ASSERT_TRUE(tmux.wait_for_text("Pi exited (exit status: 0)")) << tmux.capture();
    EXPECT_EQ(tmux.query("#{mouse_any_flag}"), "0") << "reporting is off again";

    // A click as the terminal reports it in the three-byte form: button 1 pressed, column 68
    // ("d"), row 57 ("Y"). As keys, "d" and "Y" would remove the worktree under the cursor.
    tmux.send_bytes("\x1b[M dY");
    // Keys are read in order: once this one has moved the cursor, the click was handled.
    tmux.send_keys({"k"});
    EXPECT_TRUE(tmux.wait_for_text("›   proj  [main] main")) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("Confirm Delete"), std::string::npos) << tmux.capture();
    EXPECT_TRUE(std::filesystem::exists(feat / "work.txt")) << "removed by a click";
  }
}

}  // namespace
}  // namespace orvo::test
