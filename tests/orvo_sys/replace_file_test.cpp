/*
 * Tests replace_file, which swaps a file's contents for a given string. It is checked against the
 * file's mode and owner, a directory where no new file can be made, and a process killed partway.
 * in_unprivileged_child forks and, when the test runs as root, drops to kOtherUser so that
 * permission checks apply to the child; its exit status carries the child's verdict back. entries
 * counts a directory's entries, which shows any temporary file a replacement left behind.
 */
#include "orvo_sys/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace orvo::sys {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// A user and group id that owns nothing here.
constexpr uid_t kOtherUser = 43210;

// Runs `body` in a child process, under kOtherUser when this process runs as root, and gives its
// exit status (-1 when it did not exit).
int in_unprivileged_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group is changed before the user, since a process that has given up root can no longer
    // change its group; 3 is an exit status that none of the bodies return.
    if (geteuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) {
      _exit(3);
    }
    // _exit rather than exit, so the child runs none of the parent's exit handlers and flushes
    // none of its copied stdio buffers.
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

std::ptrdiff_t entries(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

TEST(ReplaceFile, KeepsThePermissionBitsAndTheOwnerOfTheFile) {
  TempDir tmp;
  const fs::path file = tmp / "state";
  write_file(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // Run as root, a replacement must not hand another user's file to root.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Only root can give the file away; a replacement that then made a new file as root would leave
  // it owned by root and fail the checks below.
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
    before.st_uid = before.st_gid = kOtherUser;
  }
  ASSERT_TRUE(replace_file(file, "new"));
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST(ReplaceFile, ADirectoryThatRefusesNewFilesGetsTheFileWrittenInPlace) {
  struct Case {
    std::string note;
    fs::perms file_mode;
    int status;
  };
  // The child's exit status: 0 replaced, 1 refused with "Permission denied", 2 anything else.
  const Case cases[] = {
      {"writable file", fs::perms::all, 0},
      {"read-only file", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 1},
  };
  TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::all);
  const fs::path dir = tmp / "dir";
  const fs::path file = dir / "state";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove_all(dir);
    write_file(file, "old");
    fs::permissions(file, c.file_mode);
    // dir becomes 0555, so no new entry can be made there. The replacement must write the existing
    // file, which works only when the file's mode lets the child write it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

    EXPECT_EQ(in_unprivileged_child([&] {
                const auto replaced = replace_file(file, "new");
                if (replaced) {
                  return 0;
                }
                return replaced.error().code == EACCES ? 1 : 2;
              }),
              c.status);
    // Write access comes back before the checks and before the next case's remove_all.
    fs::permissions(dir, fs::perms::all);
    EXPECT_EQ(read_file(file), c.status == 0 ? "new" : "old");
    EXPECT_EQ(entries(dir), 1);
  }
}

TEST(ReplaceFile, AKilledReplacementLeavesTheOldOrTheNewFileAndAtMostOneTemporaryFile) {
  TempDir tmp;
  const fs::path file = tmp / "state";
  const std::string first(64 * 1024, 'a');
  const std::string second(48 * 1024, 'b');
  ASSERT_TRUE(replace_file(file, first));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const pid_t pid = fork();
    if (pid == 0) {
      for (;;) {
        if (!replace_file(file, second) || !replace_file(file, first)) {
          _exit(1);
        }
      }
    }
    ASSERT_GT(pid, 0);
    // The delay moves the kill to different points of the replacement loop: 500 + round * 97 %
    // 2500 microseconds. Round 0 waits 500, and round 30 waits 500 + 2910 % 2500 = 910.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + round * 97 % 2500));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the replacing child failed";

    const std::string left = read_file(file);
    EXPECT_TRUE(left == first || left == second) << left.size() << " bytes";
    // The file itself plus at most one temporary left by the killed child.
    EXPECT_LE(entries(tmp.path()), 2);
  }
  ASSERT_TRUE(replace_file(file, first));
  // A completed replacement is expected to remove any leftover temporary, leaving only the file.
  EXPECT_EQ(entries(tmp.path()), 1);
}

}  // namespace
}  // namespace orvo::sys
