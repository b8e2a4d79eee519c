/*
 * Tests the path helpers of orvo_sys/fs on real files, links and a FIFO made in a temporary
 * directory. Most tests run a table of cases and compare each result as text, using shown() to
 * turn a tl::expected into "true", "false", a path string or the error message. Errors are checked
 * by errno: an embedded NUL gives EINVAL, a link loop ELOOP, and a regular file used as a
 * directory ENOTDIR.
 */
#include "orvo_sys/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <type_traits>

#include "support/temp_dir.hpp"

namespace orvo::sys {
namespace {

using test::TempDir;
using test::write_file;

TEST(Canonicalize, ResolvesLinksAndDotsAndReportsWhatCannotBeResolved) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "real" / "sub");
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "link");
  EXPECT_EQ(canonicalize(tmp / "link" / "sub" / ".." / ".").value(), tmp / "real");
  EXPECT_EQ(canonicalize(tmp / "missing").error().code, ENOENT);
  // The seven-character string keeps the NUL after /tmp, so canonicalize must reject the path
  // rather than cut it down to /tmp.
  EXPECT_EQ(canonicalize(std::string("/tmp\0/x", 7)).error().code, EINVAL);
}

// The text of a result: "true", "false" or the error's message.
template <class T>
std::string shown(const tl::expected<T, OsError>& result) {
  if (!result) {
    return result.error().message();
  }
  // Booleans print as words; any other value type must have string(), as paths do.
  if constexpr (std::is_same_v<T, bool>) {
    return *result ? "true" : "false";
  } else {
    return result->string();
  }
}

TEST(FileExists, FollowsLinksAndCountsOnlyNotFoundAsAbsence) {
  TempDir tmp;
  write_file(tmp / "file", "");
  std::filesystem::create_symlink(tmp / "file", tmp / "good");
  std::filesystem::create_symlink(tmp / "missing", tmp / "dangling");
  // A link named loop that points at itself yields ELOOP when followed.
  std::filesystem::create_symlink("loop", tmp / "loop");
  struct Case {
    std::filesystem::path path;
    std::string exists;
  };
  const Case cases[] = {
      {tmp / "file", "true"},
      {tmp / "good", "true"},
      {tmp.path(), "true"},
      {tmp / "dangling", "false"},
      {tmp / "missing", "false"},
      {tmp / "loop", OsError{ELOOP}.message()},
      {tmp / "file" / "sub", OsError{ENOTDIR}.message()},
      {std::string((tmp / "file").string() + '\0' + "x"), OsError{EINVAL}.message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shown(file_exists(c.path)), c.exists);
    // path_exists folds every error into false, so only rows expecting "true" may report true.
    EXPECT_EQ(path_exists(c.path), c.exists == "true");
  }
}

TEST(ResolveLinks, FollowsEachLinkToTheFileItLeadsTo) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "dir");
  write_file(tmp / "file", "");
  std::filesystem::create_symlink(tmp / "file", tmp / "absolute");
  std::filesystem::create_symlink("../file", tmp / "dir" / "relative");
  std::filesystem::create_symlink("dir/relative", tmp / "hop");
  // A link to a missing target still resolves to that target; only loops and bad components are
  // errors.
  std::filesystem::create_symlink("dir/new", tmp / "dangling");
  std::filesystem::create_symlink("loop", tmp / "loop");
  struct Case {
    std::filesystem::path path;
    std::string resolved;
  };
  // A relative target is joined to the link's own directory without tidying, so dir/relative
  // resolves to dir/../file rather than to file.
  const Case cases[] = {
      {tmp / "file", (tmp / "file").string()},
      {tmp / "missing", (tmp / "missing").string()},
      {tmp / "absolute", (tmp / "file").string()},
      {tmp / "dir" / "relative", (tmp / "dir" / ".." / "file").string()},
      {tmp / "hop", (tmp / "dir" / ".." / "file").string()},
      {tmp / "dangling", (tmp / "dir" / "new").string()},
      {tmp / "loop", OsError{ELOOP}.message()},
      {tmp / "file" / "sub", OsError{ENOTDIR}.message()},
      {std::string((tmp / "file").string() + '\0' + "x"), OsError{EINVAL}.message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shown(resolve_links(c.path)), c.resolved);
  }
}

// Opened as it was before the check, a FIFO would wait for a writer forever.
TEST(ReadRegularFile, ReadsARegularFileAndRefusesAnythingElseAtOnce) {
  TempDir tmp;
  // A 20000-byte file whose last byte differs shows that the read returns every byte through the
  // end.
  std::string large(20000, 'x');
  large.back() = 'y';
  write_file(tmp / "large", large);
  write_file(tmp / "empty", "");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", tmp / "link to fifo");
  struct Case {
    std::filesystem::path path;
    std::string read;
  };
  // read_regular_file refuses a FIFO, or a link to one, with an error that is not an OsError; the
  // loop compares such errors against this text.
  const std::string not_regular = "not a regular file";
  const Case cases[] = {
      {tmp / "large", large},
      {tmp / "empty", ""},
      {tmp.path(), OsError{EISDIR}.message()},
      {tmp / "fifo", not_regular},
      {tmp / "link to fifo", not_regular},
      {tmp / "missing", OsError{ENOENT}.message()},
      {std::string((tmp / "large").string() + '\0' + "x"), OsError{EINVAL}.message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = read_regular_file(c.path);
    if (read) {
      EXPECT_EQ(*read, c.read);
    } else if (const auto* os = std::get_if<OsError>(&read.error())) {
      EXPECT_EQ(os->message(), c.read);
    } else {
      EXPECT_EQ(not_regular, c.read);
    }
  }
  // Opened for writing, a FIFO without a reader fails at once too.
  EXPECT_EQ(std::get<OsError>(open_regular(tmp / "fifo", O_WRONLY).error()).code, ENXIO);
}

TEST(Parent, DropsTheLastComponent) {
  struct Case {
    std::string path;
    std::optional<std::string> parent;
  };
  // parent drops trailing slashes, a trailing "." and repeated separators before cutting, so
  // "/a/b/." gives "/a". A bare name gives an empty parent, while "/" and "" give none.
  const Case cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a/b/.", "/a"},    {"/a//b", "/a"},    {"/a", "/"},
      {"a/b", "a"},   {"b", ""},       {"/", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto parent_path = parent(c.path);
    ASSERT_EQ(parent_path.has_value(), c.parent.has_value());
    if (parent_path) {
      EXPECT_EQ(parent_path->native(), *c.parent);
    }
  }
}

TEST(CreateDirAll, MakesMissingAncestorsAndAcceptsExistingDirectories) {
  TempDir tmp;
  ASSERT_TRUE(create_dir_all(tmp / "a" / "b" / "c"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a" / "b" / "c"));
  // Calling again on an existing directory, or with an empty path, is not an error.
  EXPECT_TRUE(create_dir_all(tmp / "a" / "b"));
  EXPECT_TRUE(create_dir_all(""));

  write_file(tmp / "file", "");
  // An existing non-directory fails with EEXIST, whose message ends with the errno as "(os error
  // 17)".
  EXPECT_EQ(create_dir_all(tmp / "file").error().message(), "File exists (os error 17)");
  EXPECT_EQ(create_dir_all(tmp / "file" / "sub").error().message(),
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace orvo::sys
