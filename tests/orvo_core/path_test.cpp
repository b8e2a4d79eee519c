/*
 * Checks the path helpers that work on components alone. same_path and lies_inside ignore empty
 * components, a trailing separator and "." after the first component, but never resolve ".." or
 * touch the file system. file_name and utf8_file_name take the last real name, and display makes
 * any path printable.
 */
#include "orvo_core/path.hpp"

#include <gtest/gtest.h>

namespace orvo::core {
namespace {

TEST(SamePath, ComparesComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // A leading "." stays a component while a later one is dropped: "a/." equals "a" but "./a" does
  // not, and "" differs from ".". A ".." is compared as a plain component, so /a/c/../b differs
  // from /a/b.
  const Case cases[] = {
      {"/a/b/", "/a//b", true},
      {"/a/./b", "/a/b", true},
      {"a/.", "a", true},
      {"/.", "/", true},
      {"//a", "/a", true},
      {"./a", "a", false},
      {"/a/c/../b", "/a/b", false},
      {"", ".", false},
      {"/a/b", "a/b", false},
      {"/w/feat", "/w/feat", true},
      {"/w/feat", "/w/feature", false},
      {".", "./", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_path(c.a, c.b), c.same);
    // Each pair is checked both ways, so the relation must be symmetric.
    EXPECT_EQ(same_path(c.b, c.a), c.same);
  }
}

TEST(LiesInside, NeedsTheWholeFolderAsLeadingComponents) {
  struct Case {
    const char* inner;
    const char* outer;
    bool inside;
  };
  // The folder itself, even written with a trailing slash, is not inside it, and /w/feat-2 is not
  // inside /w/feat despite sharing its leading text. Bytes are compared exactly, so a byte that is
  // not UTF-8 does not match the replacement character.
  const Case cases[] = {
      {"/w/feat/x", "/w/feat", true},
      {"/w/feat/x/y", "/w/feat/", true},
      {"/w//feat/./x", "/w/feat", true},
      {"/w/feat-2", "/w/feat", false},
      {"/w/feat", "/w/feat", false},
      {"/w/feat/", "/w/feat", false},
      {"/w", "/w/feat", false},
      {"/w/feat/x", "/", true},
      {"/w/caf\xE9/x", "/w/caf\uFFFD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
    EXPECT_EQ(lies_inside(c.inner, c.outer), c.inside);
  }
}

TEST(FileName, IsTheLastComponentWhenItIsAName) {
  struct Case {
    const char* path;
    std::optional<std::string_view> name;
  };
  // A trailing "." or slash is skipped to reach the name before it; "..", ".", the root and the
  // empty path have no name.
  const Case cases[] = {
      {"/w/feat/", "feat"}, {"a/.", "a"},         {"/a/b/.", "b"},         {"foo.txt/.", "foo.txt"},
      {"/", std::nullopt},  {"..", std::nullopt}, {"/w/..", std::nullopt}, {".", std::nullopt},
      {"", std::nullopt},   {"proj", "proj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name(c.path), c.name);
  }
}

TEST(Utf8FileName, IsTheFileNameWhenItIsValidUtf8) {
  EXPECT_EQ(utf8_file_name("/w/caf\xC3\xA9/"), "caf\xC3\xA9");
  EXPECT_EQ(utf8_file_name("/w/\xFF"), std::nullopt);
  EXPECT_EQ(utf8_file_name("/w/.."), std::nullopt);
}

TEST(PathDisplay, ReplacesInvalidBytes) {
  EXPECT_EQ(display("/tmp/caf\xC3\xA9"), "/tmp/caf\xC3\xA9");
  EXPECT_EQ(display("/tmp/\xFF"
                    "x"),
            "/tmp/\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace orvo::core
