/*
 * Checks that DirLock::take lets two shared locks on one directory coexist but makes any request
 * involving an exclusive lock wait, even between threads of one process. It also checks that a
 * path it cannot open yields the matching errno.
 */
#include "orvo_sys/dir_lock.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace orvo::sys {
namespace {

using Mode = DirLock::Mode;

TEST(DirLock, WaitsForALockItsModeExcludesAlsoInTheSameProcess) {
  struct Case {
    std::string note;
    Mode held;
    Mode wanted;
    bool waits;
  };
  const Case cases[] = {
      {"shared beside shared", Mode::Shared, Mode::Shared, false},
      {"exclusive after shared", Mode::Shared, Mode::Exclusive, true},
      {"shared after exclusive", Mode::Exclusive, Mode::Shared, true},
      {"exclusive after exclusive", Mode::Exclusive, Mode::Exclusive, true},
  };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::optional<DirLock> held;
    held.emplace(DirLock::take(tmp.path(), c.held).value());
    std::future<bool> taken = std::async(
        std::launch::async, [&] { return DirLock::take(tmp.path(), c.wanted).has_value(); });
    // A waiting case passes if the take is still pending after 200 ms; a non-waiting case gets
    // 5000 ms to finish before it counts as stuck.
    const auto waited = taken.wait_for(std::chrono::milliseconds(c.waits ? 200 : 5000));
    EXPECT_EQ(waited == std::future_status::timeout, c.waits);
    // Dropping the held lock must unblock the waiting take, so get() then returns true.
    held.reset();
    EXPECT_TRUE(taken.get());
  }
}

TEST(DirLock, FailsWhenTheDirectoryCannotBeOpened) {
  test::TempDir tmp;
  test::write_file(tmp / "file", "");
  EXPECT_EQ(DirLock::take(tmp / "missing", Mode::Shared).error().code, ENOENT);
  EXPECT_EQ(DirLock::take(tmp / "file", Mode::Exclusive).error().code, ENOTDIR);
  EXPECT_TRUE(DirLock::take("", Mode::Exclusive));
}

}  // namespace
}  // namespace orvo::sys
