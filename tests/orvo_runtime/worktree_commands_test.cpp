/*
 * Tests CreateWorktree and RemoveWorktree through the runtime. Creation checks the project and the
 * base, reports progress, makes the parent folders, has git add the branch and worktree, refreshes
 * the cached list and moves focus there. If asked, it then starts the agent in the new worktree. A
 * failure stops at the failing step and leaves the cache, the focus and the steps already done as
 * they were. Removal refuses a forced delete of a folder that holds another worktree or registered
 * repository, and a failed removal keeps the cached list unchanged. Paths are compared as text,
 * with the sandbox's temporary root written as $TMP.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvo_core/log.hpp"
#include "support/git_refusal.hpp"
#include "support/runtime_fixture.hpp"
#include "support/stderr_capture.hpp"

namespace orvo::runtime {
namespace {

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;

// A failed run's message: git's refusal naming `subject`, in words that vary with git's version.
Matcher<const std::string&> git_failed(const std::string& subject) {
  // The subject is given the way git quotes it, for example "'x'" for a branch name, and only the
  // subject is matched.
  return test::IsGitRefusal("", subject);
}

// Lists the project's cached worktree paths in snapshot order, with the temporary root shown as
// $TMP, so the expected lists do not depend on where the sandbox lives.
std::vector<std::string> cached_paths(Sandbox& s, const core::ProjectId& id) {
  std::vector<std::string> out;
  for (const core::WorktreeView& wt : s.project(id).worktrees) {
    out.push_back(s.tmp_text(wt.path));
  }
  return out;
}

// The worktree lands under worktrees/<project>/<name>. The slash in feat/x becomes a dash for the
// folder, while the branch keeps the name feat/x. Progress carries a flag that is false while the
// work runs and true on Done. The new worktree is listed after the main one.
TEST_F(RuntimeTest, CreateWorktreeMakesTheBranchRefreshesFocusesAndReports) {
  // Turns on info logging for orvo_runtime, so the "worktree created" line reaches the captured
  // standard error.
  core::log::init("orvo_runtime=info", false);
  test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add(repo);
  // Read before the change, to show that creating a worktree does not rewrite the state file.
  const std::string stored = read_if_exists(state_file());

  test::StderrCapture captured;
  ASSERT_TRUE(rt().handle(CreateWorktree{"feat/x", std::nullopt, id, false}));
  const std::filesystem::path created = tmp / "worktrees" / "proj" / "feat-x";
  EXPECT_THAT(events(), ElementsAre("Progress Creating $TMP/worktrees/proj/feat-x from main\u2026 "
                                    "false",
                                    "ProjectsChanged", "Progress Done true"));
  EXPECT_EQ(repo.git({"-C", created.string(), "symbolic-ref", "--short", "HEAD"}), "feat/x\n");
  const core::ProjectSnapshot entry = project(id);
  ASSERT_EQ(entry.worktrees.size(), 2U);
  EXPECT_EQ(entry.worktrees[1].path, created);
  EXPECT_EQ(entry.worktrees[1].branch, "feat/x");
  const core::FocusState focus = rt().snapshot().focus;
  EXPECT_EQ(focus.path, created);
  EXPECT_EQ(focus.project_id, id);
  EXPECT_EQ(read_if_exists(state_file()), stored);
  EXPECT_THAT(captured.text(),
              HasSubstr(fmt::format(" INFO orvo_runtime::app: worktree created name=feat/x "
                                    "base=main path={}\n",
                                    created.string())));
}

// main moves one commit ahead of dev after dev is branched, so rev-parse can tell which of the two
// the new branch started from.
TEST_F(RuntimeTest, CreateWorktreeTakesAGivenBaseOverTheQuickBase) {
  test::GitRepo repo(tmp / "proj");
  repo.add_branch("dev");
  repo.git({"commit", "--quiet", "--allow-empty", "-m", "ahead on main"});
  const core::ProjectId id = add(repo);
  ASSERT_EQ(project(id).project.quick_base, "main");

  ASSERT_TRUE(rt().handle(CreateWorktree{"topic", "dev", id, false}));
  EXPECT_EQ(events().front(), "Progress Creating $TMP/worktrees/proj/topic from dev\u2026 false");
  EXPECT_EQ(repo.git({"rev-parse", "topic"}), repo.git({"rev-parse", "dev"}));
}

// The agent starts only after Done. Its session and the osascript cd both use the created path.
TEST_F(RuntimeTest, CreateWorktreeWithStartPiStartsTheAgentAfterDone) {
  install_fake_osascript();
  test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add(repo);

  ASSERT_TRUE(rt().handle(CreateWorktree{"x", std::nullopt, id, true}));
  EXPECT_THAT(events(), ElementsAre("Progress Creating $TMP/worktrees/proj/x from main\u2026 false",
                                    "ProjectsChanged", "Progress Done true", "SessionUpdated",
                                    "ProjectsChanged"));
  const auto calls = osascript_calls(1);
  ASSERT_EQ(calls.size(), 1U);
  // Element 1 of the call is the script that follows -e.
  EXPECT_THAT(calls[0].at(1), HasSubstr("cd '" + (tmp / "worktrees/proj/x").string() + "'"));
  EXPECT_EQ(project(id).sessions.at(0).worktree_path, tmp / "worktrees" / "proj" / "x");
}

// worktrees is a symbolic link to elsewhere. The cache, the focus and the session all use the
// target path as git lists it, not the path through the link.
TEST_F(RuntimeTest, CreateWorktreeBehindASymbolicLinkFocusesItAsGitListsIt) {
  install_fake_osascript();
  test::GitRepo repo(tmp / "proj");
  std::filesystem::create_directories(tmp / "elsewhere");
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "worktrees");
  const core::ProjectId id = add(repo);

  ASSERT_TRUE(rt().handle(CreateWorktree{"feat", std::nullopt, id, true}));
  const std::filesystem::path listed = tmp / "elsewhere" / "proj" / "feat";
  EXPECT_THAT(cached_paths(*this, id), ElementsAre("$TMP/proj", "$TMP/elsewhere/proj/feat"));
  EXPECT_EQ(rt().snapshot().focus.path, listed);
  EXPECT_EQ(project(id).sessions.at(0).worktree_path, listed);
}

// Each case fails at a different step. The shared checks show that nothing after that step
// happened: the cache lists only the main worktree, the focus is unchanged, and osascript never
// ran. Only the failures found before the Creating progress line send no events at all.
TEST(CreateWorktreeFailure, StopsAtTheFailingStepAndLeavesTheEarlierOnes) {
  const std::string creating = "Progress Creating $TMP/worktrees/proj/x from main\u2026 false";
  struct Case {
    const char* name;
    // Prepares the sandbox, whose project "proj" has quick base main, and returns the command.
    std::function<CreateWorktree(Sandbox&, const core::ProjectId&)> set_up;
    std::function<Matcher<const std::string&>(const Sandbox&)> message;
    std::vector<std::string> events;
    bool on_disk;
    // Whether the branch x exists afterwards (made by git or by the set-up).
    bool branch_x;
  };
  const Case cases[] = {
      {"unknown project",
       [](Sandbox&, const core::ProjectId&) {
         return CreateWorktree{"x", std::nullopt, core::ProjectId::create(), false};
       },
       [](const Sandbox&) { return Eq("project not found"); },
       {},
       false,
       false},
      {"no base and no quick base",
       [](Sandbox& s, const core::ProjectId&) {
         // This project is added from a second repository, made with "trunk"; the expected message
         // shows it has no quick base.
         const test::GitRepo trunk(s.tmp / "trunk", "trunk");
         const core::ProjectId bare = s.add(trunk);
         (void)s.events();
         return CreateWorktree{"x", std::nullopt, bare, false};
       },
       [](const Sandbox&) { return Eq("quick base not set; pass base or SetQuickBase"); },
       {},
       false,
       false},
      {"directory exists",
       [](Sandbox& s, const core::ProjectId& id) {
         std::filesystem::create_directories(s.tmp / "worktrees" / "proj" / "x");
         return CreateWorktree{"x", std::nullopt, id, false};
       },
       [](const Sandbox& s) {
         return Eq("path already exists: " + (s.tmp / "worktrees" / "proj" / "x").string());
       },
       {creating},
       false,
       false},
      {"parent cannot be made",
       [](Sandbox& s, const core::ProjectId& id) {
         // A plain file where the worktrees folder belongs makes creating the parent folders fail
         // with the not-a-directory error.
         test::write_file(s.tmp / "worktrees", "in the way");
         return CreateWorktree{"x", std::nullopt, id, false};
       },
       [](const Sandbox&) { return Eq("io: Not a directory (os error 20)"); },
       {creating},
       false,
       false},
      {"branch exists",
       [](Sandbox& s, const core::ProjectId& id) {
         // git refuses a branch that already exists, so no worktree is made, and branch x is left
         // over from the set-up.
         test::run_git(s.tmp / "proj", {"branch", "x"});
         return CreateWorktree{"x", std::nullopt, id, false};
       },
       [](const Sandbox&) { return git_failed("'x'"); },
       {creating},
       false,
       true},
      {"bad base",
       [](Sandbox&, const core::ProjectId& id) {
         return CreateWorktree{"x", "nope", id, false};
       },
       [](const Sandbox&) { return git_failed("nope"); },
       {"Progress Creating $TMP/worktrees/proj/x from nope\u2026 false"},
       false,
       false},
      {"listing after creation fails",
       [](Sandbox& s, const core::ProjectId& id) {
         // Here git has already created the worktree when the listing fails, so the worktree stays
         // on disk with its branch. The cache refresh, the focus change and the agent start are
         // all skipped, and start_pi is true to show that the agent does not start.
         s.fail_worktree_listing();
         return CreateWorktree{"x", std::nullopt, id, true};
       },
       [](const Sandbox&) { return Eq("git failed (1): fatal: listing refused"); },
       {creating},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    s.install_fake_osascript();
    const test::GitRepo repo(s.tmp / "proj");
    const core::ProjectId id = s.add(repo);
    const CreateWorktree cmd = c.set_up(s, id);
    // The focus is sampled after set-up, because set-up may add a project.
    const auto focus_before = s.rt().snapshot().focus;

    const auto created = s.rt().handle(cmd);
    ASSERT_FALSE(created);
    EXPECT_THAT(created.error().message(), c.message(s));
    EXPECT_EQ(s.events(), c.events);
    // This checks for .git rather than the folder, because the directory-exists case makes the
    // folder itself.
    EXPECT_EQ(std::filesystem::exists(s.tmp / "worktrees" / "proj" / "x" / ".git"), c.on_disk);
    // git branch --list prints nothing when the branch is absent.
    EXPECT_EQ(repo.git({"branch", "--list", "x"}).empty(), !c.branch_x);
    EXPECT_THAT(cached_paths(s, id), ElementsAre("$TMP/proj"));
    EXPECT_EQ(s.rt().snapshot().focus.path, focus_before.path);
    EXPECT_EQ(s.rt().snapshot().focus.project_id, focus_before.project_id);
    EXPECT_EQ(s.osascript_calls_before_marker(id), 0U);
  }
}

// Branch x already exists, so git fails after the runtime has made worktrees/proj. That folder is
// left in place, and only x is absent.
TEST_F(RuntimeTest, FailedCreationKeepsTheParentDirectoriesItMade) {
  test::GitRepo repo(tmp / "proj");
  repo.add_branch("x");
  const core::ProjectId id = add(repo);
  ASSERT_FALSE(rt().handle(CreateWorktree{"x", std::nullopt, id, false}));
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "worktrees" / "proj"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "worktrees" / "proj" / "x"));
}

// The clean worktree is removed without force; the dirty one holds an untracked file and needs
// force. Each removal sends only ProjectsChanged. The focus stays on the last created path even
// after that worktree is removed, and the session started there remains.
TEST_F(RuntimeTest, RemoveWorktreeHasGitRemoveItAndRefreshes) {
  test::GitRepo repo(tmp / "proj");
  const core::ProjectId id = add(repo);
  ASSERT_TRUE(rt().handle(CreateWorktree{"clean", std::nullopt, id, false}));
  ASSERT_TRUE(rt().handle(CreateWorktree{"dirty", std::nullopt, id, false}));
  ASSERT_TRUE(rt().start_pi(id, tmp / "worktrees" / "proj" / "dirty"));
  test::write_file(tmp / "worktrees" / "proj" / "dirty" / "new.txt", "untracked");
  (void)events();

  ASSERT_TRUE(rt().handle(RemoveWorktree{tmp / "worktrees" / "proj" / "clean", id, false}));
  EXPECT_THAT(events(), ElementsAre("ProjectsChanged"));
  ASSERT_TRUE(rt().handle(RemoveWorktree{tmp / "worktrees" / "proj" / "dirty", id, true}));
  EXPECT_THAT(events(), ElementsAre("ProjectsChanged"));

  EXPECT_FALSE(std::filesystem::exists(tmp / "worktrees" / "proj" / "clean"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "worktrees" / "proj" / "dirty"));
  EXPECT_THAT(cached_paths(*this, id), ElementsAre("$TMP/proj"));
  EXPECT_EQ(rt().snapshot().focus.path, tmp / "worktrees" / "proj" / "dirty");
  EXPECT_EQ(project(id).sessions.size(), 1U);
}

// A forced removal deletes the whole folder: what lies inside it and is a worktree or a registered
// repository of its own must stop it.
TEST(RemoveWorktree, TakesNothingThatLiesInsideTheFolderAlong) {
  struct Case {
    const char* name;
    // Whether the main worktree is moved into $TMP/wt (and repaired) before it is registered.
    bool main_inside;
    // Prepares the sandbox, whose project "proj" has the linked worktree $TMP/wt, and gives the
    // folder that must survive, with a file of uncommitted work, inside or beside $TMP/wt; none:
    // the main worktree must.
    std::function<std::filesystem::path(Sandbox&, test::GitRepo&)> set_up;
    // The refusal's message, or empty when the removal must go ahead.
    std::string message;
  };
  // Refusal messages name the inner folder with $TMP. The first case shows the check sees a
  // worktree the cache does not list yet. The two cases that must go ahead show that wt-2 beside
  // wt does not count as inside it, and that a worktree whose folder is gone does not stop the
  // removal.
  const Case cases[] = {
      {"a linked worktree added by hand since the last refresh", false,
       [](Sandbox& s, test::GitRepo& repo) {
         repo.add_worktree(s.tmp / "wt" / "inner", "inner");
         return s.tmp / "wt" / "inner";
       },
       "$TMP/wt/inner lies inside it"},
      {"the project's main worktree", true, nullptr, "$TMP/wt/proj lies inside it"},
      {"another registered repository", false,
       [](Sandbox& s, test::GitRepo&) {
         (void)s.add(test::GitRepo(s.tmp / "wt" / "other"));
         return s.tmp / "wt" / "other";
       },
       "$TMP/wt/other lies inside it"},
      {"a worktree whose name only begins like the folder's", false,
       [](Sandbox& s, test::GitRepo& repo) {
         repo.add_worktree(s.tmp / "wt-2", "wt-2");
         return s.tmp / "wt-2";
       },
       ""},
      {"a worktree inside whose folder is gone", false,
       [](Sandbox& s, test::GitRepo& repo) {
         repo.add_worktree(s.tmp / "wt" / "gone", "gone");
         std::filesystem::remove_all(s.tmp / "wt" / "gone");
         return s.tmp / "beside";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    test::GitRepo repo(s.tmp / "proj");
    repo.add_worktree(s.tmp / "wt", "wt");
    std::filesystem::path main = repo.path();
    // Moving the main worktree breaks git's links to its linked worktree; git worktree repair
    // restores them, so $TMP/wt is still a worktree of the project.
    if (c.main_inside) {
      main = s.tmp / "wt" / "proj";
      std::filesystem::rename(repo.path(), main);
      test::run_git(main, {"worktree", "repair"});
    }
    ASSERT_TRUE(s.rt().handle(AddProject{main}));
    // The id is read from the focus, which AddProject moves to the new project.
    const core::ProjectId id = s.rt().snapshot().focus.project_id.value();
    // With no set_up, the folder that must survive is the main worktree itself.
    const std::filesystem::path kept = c.set_up ? c.set_up(s, repo) : main;
    test::write_file(kept / "work.txt", "uncommitted");
    (void)s.events();

    const auto removed = s.rt().handle(RemoveWorktree{s.tmp / "wt", id, true});
    // The uncommitted file survives in every case, either because the removal was refused or
    // because the file lay outside $TMP/wt.
    EXPECT_EQ(test::read_file(kept / "work.txt"), "uncommitted");
    if (c.message.empty()) {
      EXPECT_TRUE(removed) << removed.error().message();
      EXPECT_FALSE(std::filesystem::exists(s.tmp / "wt"));
      continue;
    }
    ASSERT_FALSE(removed);
    EXPECT_EQ(s.tmp_text(removed.error().message()), c.message);
    EXPECT_THAT(s.events(), IsEmpty());
    // The linked worktree's .git entry is still there, so nothing inside $TMP/wt was deleted.
    EXPECT_TRUE(std::filesystem::exists(s.tmp / "wt" / ".git"));
  }
}

// Every failure sends no events and leaves both worktrees in the cache, even when git has already
// removed $TMP/wt and only the listing afterwards failed.
TEST(RemoveWorktreeFailure, LeavesTheCacheAsItWas) {
  struct Case {
    const char* name;
    // Prepares the sandbox, whose project has the worktree $TMP/wt, and returns the command.
    std::function<RemoveWorktree(Sandbox&, const core::ProjectId&)> set_up;
    std::function<Matcher<const std::string&>(const Sandbox&, const RemoveWorktree&)> message;
    bool still_on_disk;
  };
  const Case cases[] = {
      {"unknown project",
       [](Sandbox& s, const core::ProjectId&) {
         return RemoveWorktree{s.tmp / "wt", core::ProjectId::create(), true};
       },
       [](const Sandbox&, const RemoveWorktree& cmd) {
         // This not-found message carries the project id, unlike the plain "project not found"
         // from CreateWorktree.
         return Eq("project not found: " + cmd.project_id.to_string());
       },
       true},
      {"changes without force",
       [](Sandbox& s, const core::ProjectId& id) {
         test::write_file(s.tmp / "wt" / "new.txt", "untracked");
         return RemoveWorktree{s.tmp / "wt", id, false};
       },
       [](const Sandbox& s, const RemoveWorktree&) {
         return git_failed("'" + (s.tmp / "wt").string() + "'");
       },
       true},
      {"listing before removal fails",
       [](Sandbox& s, const core::ProjectId& id) {
         s.fail_worktree_listing();
         return RemoveWorktree{s.tmp / "wt", id, true};
       },
       [](const Sandbox&, const RemoveWorktree&) {
         return Eq("git failed (1): fatal: listing refused");
       },
       true},
      {"listing after removal fails",
       [](Sandbox& s, const core::ProjectId& id) {
         // Here git removes $TMP/wt before the listing fails, so the folder is gone from disk
         // while the cache still lists it.
         s.fail_worktree_listing(1);
         return RemoveWorktree{s.tmp / "wt", id, false};
       },
       [](const Sandbox&, const RemoveWorktree&) {
         return Eq("git failed (1): fatal: listing refused");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    test::GitRepo repo(s.tmp / "proj");
    repo.add_worktree(s.tmp / "wt", "wt");
    const core::ProjectId id = s.add(repo);
    const RemoveWorktree cmd = c.set_up(s, id);

    const auto removed = s.rt().handle(cmd);
    ASSERT_FALSE(removed);
    EXPECT_THAT(removed.error().message(), c.message(s, cmd));
    EXPECT_THAT(s.events(), IsEmpty());
    EXPECT_EQ(std::filesystem::exists(s.tmp / "wt"), c.still_on_disk);
    EXPECT_THAT(cached_paths(s, id), ElementsAre("$TMP/proj", "$TMP/wt"));
  }
}

}  // namespace
}  // namespace orvo::runtime
