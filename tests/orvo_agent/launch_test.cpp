/*
 * Checks that launch_pi turns the preferences and a worktree's facts into a LaunchSpec. The
 * program and its extra arguments come from the prefs, the working directory is the worktree, and
 * the environment carries ORVO_ variables for both paths, plus the branch and quick base only when
 * they are given. Cases build prefs through prefs_with and compare the whole environment map, the
 * whole spec, and the raw bytes of paths.
 */
#include "orvo_agent/launch.hpp"

#include <gtest/gtest.h>

namespace orvo::agent {
namespace {

using Env = std::map<std::string, std::string>;

// Only the agent program and its extra arguments vary between tests; the editor command is set to
// a fixed value that no case compares.
core::AppPrefs prefs_with(std::string pi_bin, std::vector<std::string> args) {
  core::AppPrefs prefs;
  prefs.editor_cmd = "zed";
  prefs.pi_bin = std::move(pi_bin);
  prefs.pi_extra_args = std::move(args);
  return prefs;
}

TEST(LaunchPi, PutsOnlyTheVariablesThatAreKnown) {
  const std::filesystem::path worktree = "/tmp/wt/feat-x";
  const std::filesystem::path main_repo = "/u/src/proj";
  struct Case {
    const char* name;
    std::optional<std::string_view> branch;
    std::optional<std::string_view> quick_base;
    Env env;
  };
  // Presence, not content, decides: an engaged optional adds its variable even when it holds an
  // empty text, as the last case shows, while nullopt leaves the variable out.
  const Case cases[] = {
      {"neither",
       std::nullopt,
       std::nullopt,
       {{"ORVO_WORKTREE", "/tmp/wt/feat-x"}, {"ORVO_MAIN_REPO", "/u/src/proj"}}},
      {"branch only",
       "feat-x",
       std::nullopt,
       {{"ORVO_WORKTREE", "/tmp/wt/feat-x"},
        {"ORVO_MAIN_REPO", "/u/src/proj"},
        {"ORVO_BRANCH", "feat-x"}}},
      {"quick base only",
       std::nullopt,
       "origin/main",
       {{"ORVO_WORKTREE", "/tmp/wt/feat-x"},
        {"ORVO_MAIN_REPO", "/u/src/proj"},
        {"ORVO_QUICK_BASE", "origin/main"}}},
      {"both, empty texts kept",
       "",
       "",
       {{"ORVO_WORKTREE", "/tmp/wt/feat-x"},
        {"ORVO_MAIN_REPO", "/u/src/proj"},
        {"ORVO_BRANCH", ""},
        {"ORVO_QUICK_BASE", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LaunchSpec launch =
        launch_pi(prefs_with("pi", {}), {worktree, main_repo, c.branch, c.quick_base});
    // Comparing whole maps also proves nothing else is added, e.g. no ORVO_BRANCH appears in the
    // "neither" case.
    EXPECT_EQ(launch.env, c.env);
  }
}

TEST(LaunchPi, CopiesProgramArgumentsAndWorktree) {
  const std::filesystem::path worktree = "/tmp/wt/feat-x";
  const std::filesystem::path main_repo = "/u/src/proj";

  // Default preferences give program "pi" with no extra arguments.
  const LaunchSpec plain =
      launch_pi(core::AppPrefs::defaults(), {worktree, main_repo, std::nullopt, std::nullopt});
  EXPECT_EQ(plain.program, "pi");
  EXPECT_TRUE(plain.args.empty());
  EXPECT_EQ(plain.cwd.native(), "/tmp/wt/feat-x");

  // A program text with spaces stays one program rather than being split into words, and a
  // repeated argument is kept in its place and order.
  const core::AppPrefs custom = prefs_with("my agent --fast", {"--model", "x", "--model"});
  const LaunchSpec launch = launch_pi(custom, {worktree, main_repo, "feat-x", std::nullopt});
  EXPECT_EQ(launch.program, "my agent --fast");
  EXPECT_EQ(launch.args, (std::vector<std::string>{"--model", "x", "--model"}));
  // Two builds from equal inputs give equal specs, so the result depends only on its arguments.
  EXPECT_EQ(launch, launch_pi(custom, {worktree, main_repo, "feat-x", std::nullopt}));
}

// The paths hold bytes that are not UTF-8; the directory and both variables must carry those bytes
// unchanged, not a replaced reading.
TEST(LaunchPi, CarriesPathsThatAreNotUtf8AsTheirBytes) {
  const std::filesystem::path worktree =
      "/tmp/wt/caf\xFF"
      "e/";
  const std::filesystem::path main_repo = "/u/\xC3(src";
  const LaunchSpec launch =
      launch_pi(prefs_with("pi", {}), {worktree, main_repo, std::nullopt, std::nullopt});
  EXPECT_EQ(launch.cwd.native(), worktree.native());
  EXPECT_EQ(launch.env.at("ORVO_WORKTREE"), worktree.native());
  EXPECT_EQ(launch.env.at("ORVO_MAIN_REPO"), main_repo.native());
}

}  // namespace
}  // namespace orvo::agent
