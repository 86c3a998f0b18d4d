#include "base/paths.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorlan::paths {
namespace {

struct Pair {
  std::string input;
  std::string want;
};

TEST(CleanTest, NormalisesLexically) {
  const Pair cases[] = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/def/", "abc/def"},
      {"/abc/", "/abc"},
      {"a//b", "a/b"},
      {"//abc", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/../ghi", "abc/ghi"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"/..", "/"},
      {"../../abc", "../../abc"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(Clean(c.input), c.want) << c.input;
    EXPECT_EQ(Clean(c.want), c.want) << c.want;
  }
}

TEST(JoinTest, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(Join("a", "b"), "a/b");
  EXPECT_EQ(Join("a", ""), "a");
  EXPECT_EQ(Join("", "b"), "b");
  EXPECT_EQ(Join("", ""), "");
  EXPECT_EQ(Join("/", "a"), "/a");
  EXPECT_EQ(Join("/", ""), "/");
  EXPECT_EQ(Join("a/", "b/"), "a/b");
  EXPECT_EQ(Join("a", "/b"), "a/b");
  EXPECT_EQ(Join("a", "../../b"), "../b");
  EXPECT_EQ(Join("a", "", "c"), "a/c");
  EXPECT_EQ(Join("", "", ""), "");
  EXPECT_EQ(Join("/a", "../..", "b"), "/b");
  EXPECT_EQ(Join("a", "b", "", "d"), "a/b/d");
}

TEST(DirBaseTest, SplitLikeGo) {
  const Pair dirs[] = {
      {"", "."},          {".", "."},           {"/.", "/"},        {"/", "/"},
      {"////", "/"},      {"/foo", "/"},        {"x/", "x"},        {"abc", "."},
      {"abc/def", "abc"}, {"abc////def", "abc"}, {"a/b/.x", "a/b"}, {"a/../b/c", "b"},
  };
  for (const Pair& c : dirs) EXPECT_EQ(Dir(c.input), c.want) << "Dir " << c.input;

  const Pair bases[] = {
      {"", "."},       {".", "."},          {"/.", "."},       {"/", "/"},
      {"////", "/"},   {"x/", "x"},         {"x//", "x"},      {"abc", "abc"},
      {"abc/def", "def"}, {"a/b/.x", ".x"}, {"a/b/c.", "c."},
  };
  for (const Pair& c : bases) EXPECT_EQ(Base(c.input), c.want) << "Base " << c.input;

  EXPECT_TRUE(IsAbs("/"));
  EXPECT_TRUE(IsAbs("/a"));
  EXPECT_FALSE(IsAbs(""));
  EXPECT_FALSE(IsAbs("a/b"));
}

TEST(RelTest, FormsTheLexicalRelativePath) {
  struct Case {
    std::string base;
    std::string target;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"a/b/c/d/", "a/b", "../.."},
      {"../../a/b", "../../a/b/c/d", "c/d"},
      {"/a/b", "/a/b", "."},
      {"/a/b", "/c/d", "../../c/d"},
      {"/a/b/c/d", "/a/b/", "../.."},
      {"/../../a/b", "/../../a/b/c/d", "c/d"},
      {"/", "/a/b", "a/b"},
      {"/a", "/", ".."},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      // Climbing out of the base cannot be undone lexically.
      {"..", ".", std::nullopt},
      {"..", "a", std::nullopt},
      {"../..", "..", std::nullopt},
      {"a", "/a", std::nullopt},
      {"/a", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rel(c.base, c.target), c.want) << c.base << " -> " << c.target;
  }
}

}  // namespace
}  // namespace vorlan::paths
