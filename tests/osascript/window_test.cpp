/*
 * Tests the osascript program at ORVO_OSASCRIPT by running it as a child process and checking its
 * exit status, stdout and stderr. Each run goes through `env -i`, so the program sees only the
 * variables a test lists plus the sanitizer settings. The usage test feeds malformed arguments and
 * scripts and expects status 1 with an exact message. The window tests run the command from a
 * Terminal `do script` line in one of two places: a graphical terminal found as
 * x-terminal-emulator on PATH when DISPLAY or WAYLAND_DISPLAY is set, then $SHELL; or a new window
 * of the tmux server named by TMUX. Small recording scripts append their $PWD to a file, which the
 * tests poll with wait_for_lines.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvo_sys/process.hpp"
#include "support/environment.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace orvo::test {
namespace {

// The defaults are what `run` returns when the program cannot be started: status -1 and empty
// output.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` to its end with exactly the environment `env` (and the sanitizers' settings).
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // The arguments begin as the sanitizer settings, then get "-i" in front and the variables and
  // command after. The order is -i, sanitizer settings, `env`, `argv`, so env clears the inherited
  // environment before it applies any assignment.
  sys::Command command{.program = "env", .args = sanitizer_settings(), .cwd = {}, .env = {}};
  command.args.insert(command.args.begin(), "-i");
  command.args.insert(command.args.end(), env.begin(), env.end());
  command.args.insert(command.args.end(), argv.begin(), argv.end());
  auto output = sys::run_and_capture(command);
  if (!output) {
    return {};
  }
  // A run ended by a signal has no exit code, so it also reports -1, which no test expects.
  return {output->status.code().value_or(-1), std::move(output->out), std::move(output->err)};
}

// Children of `env -i` get no PATH of their own. The fallback still lets them find sh, env and
// tmux when the test process has none.
std::string inherited_path() {
  const char* path = std::getenv("PATH");
  return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

// The script Orvo sends: the line inside an AppleScript string, backslashes and double quotes
// escaped.
std::string terminal_script(std::string_view line) {
  // Each backslash and double quote gets a backslash in front. Example: the line `echo "a\b"`
  // becomes `tell application "Terminal" to do script "echo \"a\\b\""`.
  std::string script = "tell application \"Terminal\" to do script \"";
  for (const char c : line) {
    if (c == '\\' || c == '"') {
      script += '\\';
    }
    script += c;
  }
  return script + "\"";
}

// The `&&` makes the program run only when the cd succeeded, so a recorded $PWD proves the
// directory was reached.
std::string cd_and_run(const std::filesystem::path& dir, const std::filesystem::path& program) {
  return "cd " + shell_quote(dir.string()) + " && " + shell_quote(program.string());
}

// Waits up to ten seconds for `file` to hold `lines` lines and returns its content.
std::string wait_for_lines(const std::filesystem::path& file, std::size_t lines) {
  // The result of `eventually` is ignored. On a timeout the last read text is returned anyway, and
  // the caller's EXPECT_EQ shows how far it got.
  std::string text;
  (void)eventually(
      [&] {
        text = read_file(file);
        // Lines are counted by their '\n'. The recorder ends each line with one, so N runs make N
        // lines.
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
      },
      std::chrono::seconds(10));
  return text;
}

// A recording program that appends its working directory to `record`.
std::filesystem::path make_recorder(const TempDir& scratch, const std::filesystem::path& record) {
  // The space in "bin dir" forces the program's path to be quoted correctly all the way through.
  const std::filesystem::path program = scratch / "bin dir" / "record";
  // Each run appends exactly one line, so the file's lines follow the order of the runs.
  write_file(program,
             "#!/bin/sh\nprintf '%s\\n' \"$PWD\" >> " + shell_quote(record.string()) + "\n", true);
  return program;
}

TEST(OsascriptUsage, RefusesEveryOtherForm) {
  const std::string usage =
      "usage: osascript -e 'tell application \"Terminal\" to do script \"<command>\"'\n";
  const std::string good = R"(tell application "Terminal" to do script "ls")";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each case lists the arguments after the program and the exact stderr. In the `"ls\"` case, the
  // escaped quote takes the place of the closing one, so the string is unterminated.
  const Case cases[] = {
      {{}, usage},
      {{"-e"}, usage},
      {{"-x", good}, usage},
      {{"-e", good, "extra"}, usage},
      {{"-e", R"(tell application "Finder" to do script "ls")"},
       "osascript: unsupported script; only tell application \"Terminal\" to do script "
       "\"<command>\" is understood\n"},
      {{"-e", R"(tell application "Terminal" to do script "a" & "b")"},
       "osascript: unexpected text after the string of do script\n"},
      {{"-e", R"(tell application "Terminal" to do script "ls)"},
       "osascript: the string of do script is not terminated\n"},
      {{"-e", R"(tell application "Terminal" to do script "ls\")"},
       "osascript: the string of do script is not terminated\n"},
      {{"-e", R"(tell application "Terminal" to do script "a\qb")"},
       "osascript: unknown escape \\q in the string of do script\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ORVO_OSASCRIPT};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(argv));
    // A display is set, yet every case must still fail with the script's own message and print
    // nothing on stdout.
    const Outcome outcome = run(argv, {inherited_path(), "DISPLAY=:99"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(OsascriptWindow, FailsWithoutAnyTerminal) {
  TempDir scratch;
  const std::string empty_path = "PATH=" + (scratch / "empty").string();
  // The four cases are: no TMUX, DISPLAY or WAYLAND_DISPLAY at all; all three set but empty; a
  // display with a PATH whose only directory is never created, so no x-terminal-emulator exists;
  // and the same for Wayland.
  const std::vector<std::string> cases[] = {
      {inherited_path()},
      {inherited_path(), "TMUX=", "DISPLAY=", "WAYLAND_DISPLAY="},
      {empty_path, "DISPLAY=:99"},
      {empty_path, "WAYLAND_DISPLAY=wayland-0"},
  };
  // The script is well formed, so the only reason left to fail is the missing terminal.
  const std::string script = terminal_script("cd '/tmp' && 'pi'");
  for (const std::vector<std::string>& env : cases) {
    SCOPED_TRACE(testing::PrintToString(env));
    const Outcome outcome = run({ORVO_OSASCRIPT, "-e", script}, env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "osascript: no terminal window available\n");
  }
}

TEST(OsascriptWindow, StartsTheGraphicalTerminalWithTheLineThenTheUsersShell) {
  // Each display variable gets its own scratch folder, so the records of the two passes never mix.
  for (const char* display : {"DISPLAY=:99", "WAYLAND_DISPLAY=wayland-0"}) {
    SCOPED_TRACE(display);
    TempDir scratch;
    const std::filesystem::path record = scratch / "record.txt";
    // The fake terminal exits with 64 unless its first argument is -e, then execs the rest
    // directly. It therefore runs exactly the command the program hands it.
    write_file(scratch / "xbin" / "x-terminal-emulator",
               "#!/bin/sh\n[ \"$1\" = -e ] || exit 64\nshift\nexec \"$@\"\n", true);
    // The fake shell records "shell in $PWD". It stands for the user's shell, which must start
    // after the line, in the same directory.
    write_file(
        scratch / "shell",
        "#!/bin/sh\nprintf 'shell in %s\\n' \"$PWD\" >> " + shell_quote(record.string()) + "\n",
        true);
    // The name holds a single quote, a double quote, a backslash and a literal $HOME. These test
    // the AppleScript escaping, the shell quoting, and that nothing gets expanded.
    const std::filesystem::path dir = scratch / "it's a \"dir\" \\ $HOME";
    std::filesystem::create_directories(dir);
    const std::filesystem::path program = make_recorder(scratch, record);

    // xbin comes first on PATH, so the fake x-terminal-emulator is the one found.
    const Outcome outcome = run({ORVO_OSASCRIPT, "-e", terminal_script(cd_and_run(dir, program))},
                                {"PATH=" + (scratch / "xbin").string() + ":/usr/bin:/bin", display,
                                 "SHELL=" + (scratch / "shell").string()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // Two lines are expected, in order: the recorder's directory, then the shell's line in that
    // same directory.
    EXPECT_EQ(wait_for_lines(record, 2), dir.string() + "\nshell in " + dir.string() + "\n");
  }
}

// A private tmux server with one session, its sockets under a temporary folder.
class TmuxServer {
 public:
  // The process id in the socket name keeps parallel test processes off each other's servers.
  // TMUX_TMPDIR puts the socket under scratch_, and SHELL=/bin/sh gives new windows a plain shell.
  TmuxServer()
      : socket_("orvo-osascript-" + std::to_string(getpid())),
        env_({inherited_path(), "TMUX_TMPDIR=" + scratch_.path().string(), "SHELL=/bin/sh"}) {
    // `-f /dev/null` skips any tmux configuration. A false `started_`, from a missing tmux or a
    // failed start, makes the test skip instead of failing.
    started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24"}).status == 0;
  }
  // The members are destroyed after this body runs, so the server is killed before scratch_
  // removes its socket folder.
  ~TmuxServer() { (void)tmux({"kill-server"}); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  [[nodiscard]] bool started() const { return started_; }

  // `args` is taken by value so the tmux prefix can be inserted in front. `-u` makes tmux assume
  // UTF-8, which the UTF-8 directory name needs.
  [[nodiscard]] Outcome tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
    return run(args, env_);
  }

  // The TMUX value a program running inside the session sees.
  [[nodiscard]] std::string tmux_variable() const {
    // Prints "<socket path>,<server pid>,0", the comma-separated shape of a TMUX value. Dropping
    // tmux's trailing newline keeps it out of the variable.
    std::string value = tmux({"display-message", "-p", "#{socket_path},#{pid},0"}).out;
    if (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return "TMUX=" + value;
  }

  // One line per window: "<index> <current path> <dead>".
  [[nodiscard]] std::string windows() const {
    // Each line ends in '\n', matching how the test builds `expected_windows`.
    return tmux({"list-windows", "-F", "#{window_index} #{pane_current_path} #{pane_dead}"}).out;
  }

 private:
  // Declared before `socket_` and `env_` and so constructed first, which the `env_` initializer
  // relies on when it reads `scratch_.path()`.
  TempDir scratch_;
  std::string socket_;
  std::vector<std::string> env_;
  bool started_ = false;
};

TEST(OsascriptWindow, OpensATmuxWindowWhoseShellRunsTheLineAndStays) {
  TmuxServer server;
  if (!server.started()) {
    // Without a working tmux the test cannot say anything about the program, so it skips rather
    // than fails.
    GTEST_SKIP() << "tmux cannot start a server here";
  }
  TempDir scratch;
  const std::filesystem::path record = scratch / "record.txt";
  const std::filesystem::path program = make_recorder(scratch, record);
  const std::filesystem::path odd = scratch / "it's a \"dir\" \\ $HOME";
  // A directory name with a non-ASCII letter in UTF-8 bytes.
  const std::filesystem::path utf8 = scratch / "caf\xC3\xA9";
  // Bytes a shell's line editor reads as keys: completion, Ctrl-A, Ctrl-C, Ctrl-U, an arrow key,
  // Ctrl-V, Delete.
  const std::filesystem::path keys = scratch / "tab\there \x01\x03\x15\x1b[A\x16\x7f end";
  std::filesystem::create_directories(odd);
  std::filesystem::create_directories(utf8);
  std::filesystem::create_directories(keys);
  // Right after the session starts, its first window's folder can still read empty.
  std::string first_window;
  ASSERT_TRUE(eventually([&] {
    first_window = server.windows();
    // An empty pane path shows up as index 0 followed by two spaces. The first line without that
    // becomes the baseline for `expected_windows`.
    return !first_window.starts_with("0  ");
  })) << first_window;

  struct Case {
    std::filesystem::path dir;
    std::string line;
  };
  const Case cases[] = {
      {odd, cd_and_run(odd, program)},
      // A trailing ";" must reach the shell, not end a tmux command.
      {utf8, "cd " + shell_quote(utf8.string()) + "; " + shell_quote(program.string()) + ";"},
      {keys, cd_and_run(keys, program)},
  };
  std::string expected_record;
  std::string expected_windows = first_window;
  // New windows get indexes 1, 2, 3 after the session's window 0. The index also equals the number
  // of lines the record should hold after each case.
  int index = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Only PATH and the server's TMUX value are passed, with no display, so tmux is the only
    // terminal the program can use.
    const Outcome outcome = run({ORVO_OSASCRIPT, "-e", terminal_script(c.line)},
                                {inherited_path(), server.tmux_variable()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    expected_record += c.dir.string() + "\n";
    EXPECT_EQ(wait_for_lines(record, static_cast<std::size_t>(index)), expected_record);
    // The expected line for each window is "<index> <dir> 0". The pane's path shows the cd took
    // effect, and a pane_dead of 0 shows the shell stayed open after the program ended.
    expected_windows += std::to_string(index) + " " + c.dir.string() + " 0\n";
    EXPECT_EQ(server.windows(), expected_windows);
    ++index;
  }
}

TEST(OsascriptWindow, ReportsATmuxThatCannotOpenAWindow) {
  TempDir scratch;
  const Outcome outcome =
      run({ORVO_OSASCRIPT, "-e", terminal_script("cd '/tmp' && 'pi'")},
          {inherited_path(), "TMUX=" + (scratch / "no-server").string() + ",1,0"});
  EXPECT_EQ(outcome.status, 1);
  // Only the end of stderr is checked, since text can come before this message on stderr.
  EXPECT_TRUE(outcome.err.ends_with("osascript: tmux could not open a window\n")) << outcome.err;
}

}  // namespace
}  // namespace orvo::test
