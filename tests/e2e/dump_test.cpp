/*
 * End-to-end tests of the built binary in dump mode, where the ORVO_DUMP variable makes it print
 * the project listing to standard output and exit instead of opening the full-screen interface.
 * Each test gets a fresh temporary folder holding a home and a repository "proj" with an origin, a
 * linked worktree and a detached one. run_orvo starts the binary with that HOME and extra
 * environment and captures its output; dump_into does the same with a chosen output descriptor so
 * that write failures can be provoked. The tests check exact listings, exit codes, error text and
 * whether the state file is created, kept or left alone.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "e2e/run_orvo.hpp"
#include "orvo_sys/portable.hpp"
#include "orvo_sys/process.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace orvo::test {
namespace {

// The environment that turns dump mode on; any value does, as ModeIsOnForAnyValue shows.
const std::vector<std::pair<std::string, std::string>> kDump = {{"ORVO_DUMP", "1"}};

// The whole standard output of a run with no stored projects: the title, its underline and the
// hint line.
constexpr const char* kEmptyListing =
    "Orvo \u2014 Orvo\n========================\n(no projects \u2014 press `a` to add)\n";

// Runs orvo in dump mode with HOME set to `home`, `stdout_fd` as its standard output, its
// standard error into `err_file` and SIGPIPE at its default; gives the wait status.
int dump_into(const std::filesystem::path& home, int stdout_fd,
              const std::filesystem::path& err_file) {
  // O_TRUNC makes each call's error text replace the last, which matters because one test reads
  // the same file after two runs.
  const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err_fd < 0) {
    return -1;
  }
  // env -u drops RUST_LOG, NO_COLOR and any inherited ORVO_DUMP before setting HOME and
  // ORVO_DUMP=1, so diagnostics stay off and the caller's shell cannot change the run; the child's
  // standard output is `stdout_fd`.
  const auto status =
      sys::spawn_and_wait({.program = "env",
                           .args = {"-u", "RUST_LOG", "-u", "NO_COLOR", "-u", "ORVO_DUMP",
                                    "HOME=" + home.string(), "ORVO_DUMP=1", ORVO_EXE},
                           .cwd = {},
                           .env = {}},
                          {.out = stdout_fd, .err = err_fd});
  close(err_fd);
  // The raw wait status, so callers can tell a death by signal from an exit with WIFSIGNALED and
  // WEXITSTATUS; -1 when the file could not be opened or the spawn failed.
  return status ? status->raw : -1;
}

// A home folder and a repository "proj" with an origin, a linked worktree and a detached one.
class DumpTest : public testing::Test {
 protected:
  // repo_ is built from tmp_, which works only because tmp_ is declared before repo_ and so is
  // initialised first.
  DumpTest() : repo_(tmp_ / "src" / "proj") {
    // The origin's "main" is why this project's quick base reads "origin/main" in the listings.
    repo_.add_origin(tmp_ / "origin.git", "main");
    repo_.add_worktree(tmp_ / "wt" / "feat", "feat/x");
    repo_.add_detached_worktree(tmp_ / "wt" / "loose");
    // A nested folder, so the registration test can pass a path deep inside the repository instead
    // of its top.
    std::filesystem::create_directories(repo_.path() / "sub" / "dir");
    // Only the home folder is made, not the state file, so every test starts with no stored
    // projects.
    std::filesystem::create_directories(home());
  }

  [[nodiscard]] std::filesystem::path home() const { return tmp_ / "home"; }

  TempDir tmp_;
  GitRepo repo_;
};

// Without a start-up argument nothing is registered, so no state file is written at all.
TEST_F(DumpTest, EmptyStateListsNoProjects) {
  const sys::Output out = run_orvo(home(), kDump);
  EXPECT_EQ(out.status.code(), 0);
  EXPECT_EQ(out.out, kEmptyListing);
  EXPECT_EQ(out.err, "");
  EXPECT_FALSE(std::filesystem::exists(state_file(home())));
}

// Both the empty string and "0" turn dump mode on: the variable's presence counts, not its value.
TEST_F(DumpTest, ModeIsOnForAnyValue) {
  for (const char* value : {"", "0"}) {
    SCOPED_TRACE(value);
    const sys::Output out = run_orvo(home(), {{"ORVO_DUMP", value}});
    EXPECT_EQ(out.status.code(), 0);
    EXPECT_EQ(out.out, kEmptyListing);
  }
}

// A subfolder path registers the repository itself; the arrow marks the main worktree as focused,
// linked worktrees show their branch and the detached one shows [detached].
TEST_F(DumpTest, RegistersTheStartUpPathAndKeepsItForLaterRuns) {
  const std::string main_wt = "  \u2192 proj  [main] (main)\n";
  const std::string rest =
      "    feat  [feat/x]\n"
      "    loose  [detached]\n";
  const sys::Output first = run_orvo(home(), kDump, {(repo_.path() / "sub" / "dir").string()});
  EXPECT_EQ(first.status.code(), 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out,
            "Orvo \u2014 Orvo\n========================\n"
            "\u25bc proj  quick: origin/main\n" +
                main_wt + rest);
  EXPECT_TRUE(std::filesystem::exists(state_file(home())));

  // Without the argument nothing is focused, so no line carries the arrow.
  const sys::Output second = run_orvo(home(), kDump);
  // The second run reads the stored project back, so the listing matches the first except for the
  // missing arrow.
  EXPECT_EQ(second.status.code(), 0);
  EXPECT_EQ(second.out,
            "Orvo \u2014 Orvo\n========================\n"
            "\u25bc proj  quick: origin/main\n"
            "    proj  [main] (main)\n" +
                rest);
}

// Only the first argument is used, so "--help" and a missing path after it are ignored; a lone
// "--version" is taken as a path and fails with status 1 and nothing on standard output.
TEST_F(DumpTest, OnlyTheFirstArgumentCountsAndHyphensMakeNoOption) {
  const sys::Output out =
      run_orvo(home(), kDump, {repo_.path().string(), "--help", "/nonexistent"});
  EXPECT_EQ(out.status.code(), 0) << out.err;

  const sys::Output option = run_orvo(home(), kDump, {"--version"});
  EXPECT_EQ(option.status.code(), 1);
  EXPECT_EQ(option.out, "");
  EXPECT_NE(option.err.find("not a git repository: --version"), std::string::npos) << option.err;
}

// The project stays listed with its stored quick base but no worktree rows, and nothing goes to
// standard error because RUST_LOG is unset.
TEST_F(DumpTest, DeletedRepositoryIsListedWithoutWorktrees) {
  ASSERT_EQ(run_orvo(home(), kDump, {repo_.path().string()}).status.code(), 0);
  std::filesystem::remove_all(repo_.path());
  const sys::Output out = run_orvo(home(), kDump);
  EXPECT_EQ(out.status.code(), 0);
  EXPECT_EQ(out.out,
            "Orvo \u2014 Orvo\n========================\n\u25bc proj  quick: origin/main\n");
  EXPECT_EQ(out.err, "");
}

// A folder name holding a line feed is printed raw, so that worktree's label spans two output
// lines.
TEST_F(DumpTest, ALabelHoldingALineFeedIsPrintedAsItIs) {
  const GitRepo repo(tmp_ / "src" / "lf");
  test::run_git(repo.path(), {"worktree", "add", "--quiet", "-b", "plain", "../a"});
  test::run_git(repo.path(), {"worktree", "add", "--quiet", "-b", "nl", "../a\nb"});
  const sys::Output out = run_orvo(home(), kDump, {repo.path().string()});
  EXPECT_EQ(out.status.code(), 0) << out.err;
  EXPECT_EQ(out.out,
            "Orvo \u2014 Orvo\n========================\n"
            "\u25bc lf  quick: main\n"
            "  \u2192 lf  [main] (main)\n"
            "    a  [plain]\n"
            "    a\nb  [nl]\n");
}

// A Latin-1 name prints as "?", while the real folder named with U+FFFD prints its own name, so
// the two rows cannot be confused.
TEST_F(DumpTest, ALabelThatIsNotUtf8IsAQuestionMarkNotItsTwinsName) {
  if (!takes_names_that_are_not_utf8(tmp_.path())) {
    GTEST_SKIP() << "the file system refuses names that are not UTF-8";
  }
  const GitRepo repo(tmp_ / "src" / "odd");
  test::run_git(repo.path(), {"worktree", "add", "--quiet", "-b", "latin", "../caf\xE9"});
  test::run_git(repo.path(), {"worktree", "add", "--quiet", "-b", "twin", "../caf\uFFFD"});
  const sys::Output out = run_orvo(home(), kDump, {repo.path().string()});
  EXPECT_EQ(out.status.code(), 0) << out.err;
  EXPECT_THAT(out.out, testing::HasSubstr("    ?  [latin]\n"));
  EXPECT_THAT(out.out, testing::HasSubstr("    caf\uFFFD  [twin]\n"));
}

// Some setups of dotfiles export GIT_DIR and GIT_WORK_TREE in the shell.
TEST_F(DumpTest, AnExportedGitDirListsEveryProjectsOwnWorktrees) {
  // The second repository is where the exported GIT_DIR does not point; its worktree must still be
  // found under it.
  GitRepo beta(tmp_ / "src" / "beta");
  beta.add_worktree(tmp_ / "wt" / "bfeat", "bfeat");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"ORVO_DUMP", "1"},
      {"GIT_DIR", (repo_.path() / ".git").string()},
      {"GIT_WORK_TREE", repo_.path().string()}};
  // The first run registers proj and the second beta in the same home, so the second listing holds
  // both projects, each with its own worktrees.
  ASSERT_EQ(run_orvo(home(), env, {repo_.path().string()}).status.code(), 0);
  const sys::Output out = run_orvo(home(), env, {beta.path().string()});
  EXPECT_EQ(out.status.code(), 0) << out.err;
  EXPECT_THAT(out.out, testing::HasSubstr("\u25bc beta  quick: main\n"
                                          "  \u2192 beta  [main] (main)\n"
                                          "    bfeat  [bfeat]\n"));
  EXPECT_THAT(out.out, testing::HasSubstr("\u25bc proj  quick: origin/main\n"
                                          "    proj  [main] (main)\n"
                                          "    feat  [feat/x]\n"));
}

// Registration fails before anything is stored: exit 1, an error line ending in a line feed, and
// no state file.
TEST_F(DumpTest, PathOutsideAnyRepositoryFailsWithoutOutputOrState) {
  const std::filesystem::path outside = tmp_ / "outside";
  std::filesystem::create_directories(outside);
  const sys::Output out = run_orvo(home(), kDump, {outside.string()});
  EXPECT_EQ(out.status.code(), 1);
  EXPECT_EQ(out.out, "");
  EXPECT_TRUE(out.err.starts_with("Error: git failed (128): fatal: not a git repository"))
      << out.err;
  EXPECT_TRUE(out.err.ends_with("\n"));
  EXPECT_FALSE(std::filesystem::exists(state_file(home())));
}

// The JSON stops at column 26; the error prints its cause chain, and the file's bytes must stay
// exactly as written.
TEST_F(DumpTest, DamagedStateFileIsReportedAndLeftAlone) {
  const std::string damaged = "{\"projects\": [], \"prefs\": ";
  write_file(state_file(home()), damaged);
  const sys::Output out = run_orvo(home(), kDump, {repo_.path().string()});
  EXPECT_EQ(out.status.code(), 1);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err,
            "Error: json: EOF while parsing a value at line 1 column 26\n\nCaused by:\n"
            "    EOF while parsing a value at line 1 column 26\n");
  EXPECT_EQ(read_file(state_file(home())), damaged);
}

// A FIFO, opened as it was, would hold the run until something wrote to it.
TEST_F(DumpTest, AStateFileThatIsAFifoEndsTheRunAtOnce) {
  // A FIFO sits where the state file belongs; the run must refuse it as not a regular file instead
  // of blocking on it.
  std::filesystem::create_directories(state_file(home()).parent_path());
  ASSERT_EQ(mkfifo(state_file(home()).c_str(), 0600), 0);
  const sys::Output out = run_orvo(home(), kDump, {repo_.path().string()});
  EXPECT_EQ(out.status.code(), 1);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "Error: io: not a regular file\n\nCaused by:\n    not a regular file\n");
  EXPECT_EQ(std::filesystem::status(state_file(home())).type(), std::filesystem::file_type::fifo);
}

// Separate homes make each run add the project afresh, so each one emits the info event; an empty
// NO_COLOR still gives green levels, and a bad directive is reported while the rest apply and the
// run succeeds.
TEST_F(DumpTest, DiagnosticsFollowRustLog) {
  const std::string path = repo_.path().string();
  const sys::Output off = run_orvo(home(), kDump, {path});
  EXPECT_EQ(off.err, "");

  const sys::Output info = run_orvo(
      home() / "other", {{"ORVO_DUMP", "1"}, {"RUST_LOG", "info"}, {"NO_COLOR", "1"}}, {path});
  EXPECT_EQ(info.status.code(), 0);
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO orvo_store: add project name=proj path=)" +
      path + "\n");
  EXPECT_TRUE(std::regex_search(info.err, line)) << info.err;

  const sys::Output coloured = run_orvo(
      home() / "third", {{"ORVO_DUMP", "1"}, {"RUST_LOG", "info"}, {"NO_COLOR", ""}}, {path});
  EXPECT_NE(coloured.err.find("\x1b[32m INFO\x1b[0m"), std::string::npos) << coloured.err;

  const sys::Output invalid = run_orvo(home(), {{"ORVO_DUMP", "1"}, {"RUST_LOG", "foo=bar,info"}});
  EXPECT_EQ(invalid.status.code(), 0);
  EXPECT_TRUE(invalid.err.starts_with(
      "ignoring `foo=bar`: error parsing level filter: expected one of \"off\", \"error\", "
      "\"warn\", \"info\", \"debug\", \"trace\", or a number 0-5\n"))
      << invalid.err;
}

// Each case gives which of the three stderr lines must appear; the line count check proves nothing
// else is printed.
TEST_F(DumpTest, DiagnosticsShowWhatTheDirectivesLetThrough) {
  struct Case {
    const char* rust_log;
    bool ignoring;
    bool warn;
    bool info;
  } const cases[] = {
      {"", false, false, false},
      {"warn", false, true, false},
      {"foo=bar,orvo_store=info", true, false, true},
      {"=x", true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rust_log);
    // A stored project whose repository is gone makes the refresh warn; the start-up path adds
    // a project, which is an info event.
    const std::filesystem::path dir = tmp_ / ("case" + std::to_string(n++));
    // Registered and then deleted, this repository makes the refresh at start-up warn on the next
    // run.
    const GitRepo gone(dir / "gone");
    ASSERT_EQ(run_orvo(dir / "home", kDump, {gone.path().string()}).status.code(), 0);
    std::filesystem::remove_all(gone.path());

    // The start-up path adds proj to this home, which is the info event; "foo=bar,orvo_store=info"
    // lets it through but not the runtime's warning, and "=x" lets nothing through.
    const sys::Output out =
        run_orvo(dir / "home", {{"ORVO_DUMP", "1"}, {"RUST_LOG", c.rust_log}, {"NO_COLOR", "1"}},
                 {repo_.path().string()});
    EXPECT_EQ(out.status.code(), 0);
    const bool warned =
        out.err.find(" WARN orvo_runtime::app: refresh on bootstrap failed") != std::string::npos;
    const bool informed =
        out.err.find(" INFO orvo_store: add project name=proj") != std::string::npos;
    EXPECT_EQ(out.err.starts_with("ignoring `"), c.ignoring) << out.err;
    EXPECT_EQ(warned, c.warn) << out.err;
    EXPECT_EQ(informed, c.info) << out.err;
    const auto lines = static_cast<std::size_t>(std::count(out.err.begin(), out.err.end(), '\n'));
    EXPECT_EQ(lines, std::size_t{c.ignoring} + c.warn + c.info) << out.err;
  }
}

// Two ways a listing can fail to be written: a pipe with no reader and a device that is always
// full.
TEST_F(DumpTest, AListingThatCannotBeWrittenIsAnError) {
  const std::filesystem::path err = tmp_ / "err";
  // A reader that has gone ends the run by SIGPIPE, as for any program at the default.
  int ends[2];
  ASSERT_EQ(sys::open_cloexec_pipe(ends), 0);
  // Closing the read end before the run makes the child's first write meet a pipe with no reader.
  close(ends[0]);
  const int piped = dump_into(home(), ends[1], err);
  close(ends[1]);
  ASSERT_TRUE(WIFSIGNALED(piped)) << piped;
  EXPECT_EQ(WTERMSIG(piped), SIGPIPE);
  EXPECT_EQ(read_file(err), "");

  // A full disk, as Linux's /dev/full gives it (macOS has no such device).
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // The skip comes after the pipe half has already run and been checked.
  if (full < 0) {
    GTEST_SKIP() << "no /dev/full here";
  }
  const int status = dump_into(home(), full, err);
  close(full);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(err), "Error: io: No space left on device (os error 28)\n");
}

// Two runs add different projects to the same fresh home at the same moment; five rounds give the
// writes more chances to overlap, and a third run must list both projects.
TEST_F(DumpTest, TwoRunsAddingAtOnceKeepBothProjects) {
  const GitRepo first(tmp_ / "src" / "first");
  const GitRepo second(tmp_ / "src" / "second");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::filesystem::path home = tmp_ / ("home" + std::to_string(round));
    sys::Output runs[2];
    // The second run goes on another thread so that it overlaps the first.
    std::thread other([&] { runs[1] = run_orvo(home, kDump, {second.path().string()}); });
    runs[0] = run_orvo(home, kDump, {first.path().string()});
    other.join();
    EXPECT_EQ(runs[0].status.code(), 0) << runs[0].err;
    EXPECT_EQ(runs[1].status.code(), 0) << runs[1].err;

    const std::string listing = run_orvo(home, kDump).out;
    EXPECT_NE(listing.find("\u25bc first"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\u25bc second"), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace orvo::test
