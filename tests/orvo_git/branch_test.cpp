/*
 * Tests the branch helpers on plain text and on real repositories. parse_branch_list cleans git's
 * listing; list_branches runs git and feeds that parser. resolve_default_base picks the base for
 * new worktrees, and current_branch names what a worktree has checked out. Repositories come from
 * GitRepo inside a TempDir, so each test starts from a fresh tree.
 */
#include "orvo_git/branch.hpp"

#include <gtest/gtest.h>

#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace orvo::git {
namespace {

using test::GitRepo;
using test::TempDir;
using Names = std::vector<std::string>;

TEST(ParseBranchList, TrimsDropsRemoteHeadsSortsAndDeduplicates) {
  struct Case {
    std::string output;
    Names names;
  };
  // Each line is trimmed of ASCII white space and blank lines are dropped. origin/HEAD and
  // upstream/HEAD are removed while another remote's HEAD stays. The rest is sorted by bytes with
  // duplicates removed, and a last line without a line feed still counts.
  const Case cases[] = {
      {"", {}},
      {"main\norigin/HEAD\norigin/main\nupstream/HEAD\nfork/HEAD\n",
       {"fork/HEAD", "main", "origin/main"}},
      {"b\na\nb\na", {"a", "b"}},
      {"  origin/HEAD  \n\t main \r\n\n  \n", {"main"}},
      // Only ASCII white space is trimmed: other white space belongs to the name.
      {"\vfeat\xC2\xA0\f\n\xE2\x80\x83x\n", {"feat\xC2\xA0", "\xE2\x80\x83x"}},
      // Plain byte order: upper case first, no numeric ordering, a prefix first.
      {"v9\nv10\na/b\na\nZed\n\xC3\xA9t\xC3\xA9\n",
       {"Zed", "a", "a/b", "v10", "v9", "\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_branch_list(c.output), c.names);
  }
}

TEST(ListBranches, ListsLocalAndRemoteBranchesWithoutRemoteHeads) {
  TempDir tmp;
  GitRepo repo(tmp / "proj");
  repo.add_branch("feat/x");
  repo.add_origin(tmp / "origin.git", "main");
  repo.add_branch("local-only");
  // local-only was made after the origin was added, so it has no remote copy in the list, unlike
  // feat/x and main.
  EXPECT_EQ(list_branches(repo.path()).value(),
            (Names{"feat/x", "local-only", "main", "origin/feat/x", "origin/main"}));

  // This repository yields an empty list as a success, not an error.
  GitRepo empty(tmp / "empty", "main", false);
  EXPECT_EQ(list_branches(empty.path()).value(), Names{});
  // A folder that exists but holds no repository is a failed git command, while a missing folder
  // is reported as NotARepo.
  EXPECT_EQ(list_branches(tmp.path()).error().kind(), GitError::Kind::CommandFailed);
  EXPECT_EQ(list_branches(tmp / "gone").error().kind(), GitError::Kind::NotARepo);
}

// Every git since 2.13 names the branches alike: git 2.40 and later would shorten a remote's
// HEAD to the remote's bare name ("origin"), which is no branch.
TEST(ListBranches, NamesEveryBranchSoThatItCanBeFoundAndDropsOnlyOriginsAndUpstreamsHead) {
  TempDir tmp;
  GitRepo repo(tmp / "proj");
  repo.commit();
  repo.add_origin(tmp / "origin.git", "main");
  // A local branch named like origin's main, on the commit before it.
  repo.add_branch("origin/main", "HEAD~1");
  for (const char* remote : {"fork", "upstream"}) {
    repo.git({"symbolic-ref", std::string("refs/remotes/") + remote + "/HEAD",
              "refs/remotes/origin/main"});
  }
  // With a local branch named like a remote one, names keep their heads/ or remotes/ prefix so
  // each still resolves. fork/HEAD is kept as a branch while upstream/HEAD is dropped.
  EXPECT_EQ(list_branches(repo.path()).value(),
            (Names{"fork/HEAD", "heads/origin/main", "main", "remotes/origin/main"}));
  // The two branches named alike keep the prefixes that tell them apart.
  EXPECT_EQ(repo.git({"rev-parse", "--symbolic-full-name", "heads/origin/main"}),
            "refs/heads/origin/main\n");
  EXPECT_EQ(repo.git({"rev-parse", "--symbolic-full-name", "remotes/origin/main"}),
            "refs/remotes/origin/main\n");
}

TEST(ResolveDefaultBase, PrefersOriginHeadThenMainThenMaster) {
  TempDir tmp;
  GitRepo with_origin(tmp / "with-origin");
  with_origin.add_branch("develop");
  with_origin.add_origin(tmp / "origin.git", "develop");

  GitRepo outside_remotes(tmp / "outside-remotes");
  outside_remotes.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/heads/main"});

  GitRepo main_and_master(tmp / "main-and-master", "master");
  main_and_master.add_branch("main");
  GitRepo master_only(tmp / "master-only", "master");
  GitRepo neither(tmp / "neither", "trunk");

  struct Case {
    std::filesystem::path root;
    std::optional<std::string> base;
  };
  // The order is the branch origin's HEAD points to, then main, then master. An origin/HEAD
  // pointing outside refs/remotes comes back as its full ref name. A repository with none of
  // these, a plain folder and a missing path give no base.
  const Case cases[] = {
      {with_origin.path(), "origin/develop"}, {outside_remotes.path(), "refs/heads/main"},
      {main_and_master.path(), "main"},       {master_only.path(), "master"},
      {neither.path(), std::nullopt},         {tmp.path(), std::nullopt},
      {tmp / "gone", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.string());
    EXPECT_EQ(resolve_default_base(c.root), c.base);
  }
}

TEST(CurrentBranch, NamesTheCheckedOutBranchOrNothing) {
  TempDir tmp;
  GitRepo repo(tmp / "proj");
  repo.add_worktree(tmp / "feat", "feat/x");
  repo.add_detached_worktree(tmp / "detached");
  EXPECT_EQ(current_branch(repo.path()), "main");
  EXPECT_EQ(current_branch(tmp / "feat"), "feat/x");
  // A detached worktree, a folder outside any repository and a missing path all give nothing
  // rather than an error.
  EXPECT_EQ(current_branch(tmp / "detached"), std::nullopt);
  EXPECT_EQ(current_branch(tmp.path()), std::nullopt);
  EXPECT_EQ(current_branch(tmp / "gone"), std::nullopt);
}

TEST(BranchNames, KeepWhiteSpaceOtherThanAscii) {
  // A no-break space is not ASCII white space, so every helper keeps it in names, at the start or
  // end alike.
  const std::string nbsp = "\u00A0";
  TempDir tmp;
  GitRepo repo(tmp / "proj");
  repo.add_branch("feat" + nbsp);
  repo.add_worktree(tmp / "wt", nbsp + "wt" + nbsp);
  repo.add_origin(tmp / "origin.git", "feat" + nbsp);

  EXPECT_EQ(list_branches(repo.path()).value(),
            (Names{"feat" + nbsp, "main", "origin/feat" + nbsp, "origin/main",
                   "origin/" + nbsp + "wt" + nbsp, nbsp + "wt" + nbsp}));
  // Origin's HEAD follows the branch given to add_origin, here the one ending in a no-break space.
  EXPECT_EQ(resolve_default_base(repo.path()), "origin/feat" + nbsp);
  EXPECT_EQ(current_branch(tmp / "wt"), nbsp + "wt" + nbsp);
}

}  // namespace
}  // namespace orvo::git
