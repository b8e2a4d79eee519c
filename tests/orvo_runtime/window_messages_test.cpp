/*
 * Tests LastLine and WindowMessages. LastLine gathers text that arrives in arbitrary pieces and
 * keeps the last non-empty line, trimmed of surrounding white space. WindowMessages watches
 * several standard-error pipes without blocking and hands out the latest such line from any of
 * them. take() returns a line once and then nothing until a newer line completes. finish() or the
 * end of a pipe lets an unterminated last line count. A pipe is dropped from the watch once its
 * writer closes, and watched() reports how many remain.
 */
#include "orvo_runtime/window_messages.hpp"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvo_sys/child_stderr.hpp"
#include "orvo_sys/portable.hpp"
#include "support/eventually.hpp"

namespace orvo::runtime {
namespace {

// In the long-line case, kMaxLineBytes + 500 copies of 'a' followed by a newline yield exactly
// kMaxLineBytes of them, and the following line starts fresh. Inner tabs and carriage returns each
// become a space, and a byte that is not UTF-8 becomes U+FFFD. A line of only blanks does not
// replace an earlier line.
TEST(LastLine, KeepsTheLastNonEmptyLineOfTextArrivingInPieces) {
  const std::string long_line(LastLine::kMaxLineBytes + 500, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool finished;
    std::optional<std::string> last;
  };
  const Case cases[] = {
      {"the last of several lines", {"first\nsecond\n"}, false, "second"},
      {"a line split across pieces",
       {"execution err", "or (-1743)\n"},
       false,
       "execution error (-1743)"},
      {"an unfinished line waits for its end", {"done\nhalf"}, false, "done"},
      {"an unfinished line counts at the end", {"done\nhalf"}, true, "half"},
      {"empty and blank lines do not count", {"reason\n\n \t \r\n"}, true, "reason"},
      {"white space around a line is dropped", {"  padded \r\n"}, false, "padded"},
      {"nothing but blanks", {"\n  \n"}, true, std::nullopt},
      {"bytes that are not UTF-8", {"bad \xff byte\n"}, false, "bad \uFFFD byte"},
      {"tabs and carriage returns inside", {"first\rsecond\tthird\n"}, false, "first second third"},
      {"a long line keeps its start",
       {long_line, "\n"},
       false,
       std::string(LastLine::kMaxLineBytes, 'a')},
      {"the line after a long one", {long_line, "\nshort\n"}, false, "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LastLine lines;
    for (const std::string& piece : c.pieces) {
      lines.feed(piece);
    }
    if (c.finished) {
      lines.finish();
    }
    EXPECT_EQ(lines.take(), c.last);
    EXPECT_EQ(lines.take(), std::nullopt) << "each line is handed out once";
  }
}

// A pipe whose write end the test holds, standing in for a program's standard error.
struct TestPipe {
  TestPipe() {
    int fds[2];
    EXPECT_EQ(sys::open_cloexec_pipe(fds), 0);
    read_end = sys::UniqueFd(fds[0]);
    write_end = sys::UniqueFd(fds[1]);
  }
  // A short write counts as a failure. The pieces written are small enough for the pipe's buffer,
  // so write returns without a reader.
  void put(const std::string& bytes) const {
    EXPECT_EQ(::write(write_end.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  sys::UniqueFd read_end;
  sys::UniqueFd write_end;
};

// Each take reads every watched pipe without blocking. A partial line on the first pipe waits for
// its newline while the second pipe's finished line is returned.
TEST(WindowMessages, ReadsSeveralPipesWithoutWaitingAndClosesThoseAtTheirEnd) {
  TestPipe first;
  TestPipe second;
  WindowMessages messages;
  messages.watch(std::move(first.read_end));
  messages.watch(std::move(second.read_end));
  EXPECT_EQ(messages.take(), std::nullopt) << "nothing written yet, and no wait for it";

  first.put("tab 1 of win");
  second.put("second's line\n");
  EXPECT_EQ(messages.take(), "second's line");
  first.put("dow id 4242\n");
  EXPECT_EQ(messages.take(), "tab 1 of window id 4242");

  first.put("from the first\n");
  second.put("from the second\n");
  EXPECT_EQ(messages.take(), "from the second") << "the pipe watched last wins";

  // Closing the write end makes the read side reach end of file, so the next take drops that pipe.
  second.write_end.reset();
  EXPECT_EQ(messages.take(), std::nullopt);
  EXPECT_EQ(messages.watched(), 1U);
  first.put("unfinished at the end");
  first.write_end.reset();
  // The first pipe ends without a newline, and its unfinished text still counts once the pipe
  // closes.
  EXPECT_EQ(messages.take(), "unfinished at the end");
  EXPECT_EQ(messages.watched(), 0U);
}

// The child blocks whenever its pipe is full, so the loop must keep calling take to drain it. The
// loop keeps the newest line it sees, and that line must be the one written last.
TEST(WindowMessages, FollowsAProgramThatWritesMuchToTheEnd) {
  // More than a megabyte is many pipes full: the program goes on only as the turns read.
  auto child = sys::spawn_detached_with_stderr(
      {"sh", {"-c", "yes noise | head -n 200000 >&2; echo 'the last line' >&2"}, {}, {}});
  ASSERT_TRUE(child) << child.error().message();
  WindowMessages messages;
  messages.watch(std::move(child->err));
  std::optional<std::string> last;
  EXPECT_TRUE(test::eventually(
      [&] {
        if (auto line = messages.take()) {
          last = std::move(line);
        }
        // watched() reaching zero means the child closed standard error and its remaining text has
        // been read.
        return messages.watched() == 0;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(last, "the last line");
}

}  // namespace
}  // namespace orvo::runtime
