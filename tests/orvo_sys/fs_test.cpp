#include "orvo_sys/fs.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(canonicalize(std::string("/tmp\0/x", 7)).error().code, EINVAL);
}

// The text of a result: "true", "false" or the error's message.
template <class T>
std::string shown(const tl::expected<T, OsError>& result) {
  if (!result) {
    return result.error().message();
  }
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
  std::filesystem::create_symlink("dir/new", tmp / "dangling");
  std::filesystem::create_symlink("loop", tmp / "loop");
  struct Case {
    std::filesystem::path path;
    std::string resolved;
  };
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

TEST(Parent, DropsTheLastComponent) {
  struct Case {
    std::string path;
    std::optional<std::string> parent;
  };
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
  EXPECT_TRUE(create_dir_all(tmp / "a" / "b"));
  EXPECT_TRUE(create_dir_all(""));

  write_file(tmp / "file", "");
  EXPECT_EQ(create_dir_all(tmp / "file").error().message(), "File exists (os error 17)");
  EXPECT_EQ(create_dir_all(tmp / "file" / "sub").error().message(),
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace orvo::sys
