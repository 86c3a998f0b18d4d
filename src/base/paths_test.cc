#include "base/paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vorlan::paths {
namespace {

// The tables below hold on every host: they name their style.
constexpr Style kPosix = Style::kPosix;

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
    EXPECT_EQ(Clean(c.input, kPosix), c.want) << c.input;
    EXPECT_EQ(Clean(c.want, kPosix), c.want) << c.want;
  }
}

TEST(JoinTest, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(Join("a", "b", kPosix), "a/b");
  EXPECT_EQ(Join("a", "", kPosix), "a");
  EXPECT_EQ(Join("", "b", kPosix), "b");
  EXPECT_EQ(Join("", "", kPosix), "");
  EXPECT_EQ(Join("/", "a", kPosix), "/a");
  EXPECT_EQ(Join("/", "", kPosix), "/");
  EXPECT_EQ(Join("a/", "b/", kPosix), "a/b");
  EXPECT_EQ(Join("a", "/b", kPosix), "a/b");
  EXPECT_EQ(Join("a", "../../b", kPosix), "../b");
  EXPECT_EQ(Join("a", "", "c", kPosix), "a/c");
  EXPECT_EQ(Join("", "", "", kPosix), "");
  EXPECT_EQ(Join("/a", "../..", "b", kPosix), "/b");
  EXPECT_EQ(Join("a", "b", "", "d", kPosix), "a/b/d");
}

TEST(DirBaseTest, SplitLikeGo) {
  const Pair dirs[] = {
      {"", "."},         {".", "."},        {"/.", "/"},  {"/", "/"},         {"////", "/"},
      {"/foo", "/"},     {"x/", "x"},       {"abc", "."}, {"abc/def", "abc"}, {"abc////def", "abc"},
      {"a/b/.x", "a/b"}, {"a/../b/c", "b"},
  };
  for (const Pair& c : dirs) EXPECT_EQ(Dir(c.input, kPosix), c.want) << "Dir " << c.input;

  const Pair bases[] = {
      {"", "."},          {".", "."},       {"/.", "."},      {"/", "/"},
      {"////", "/"},      {"x/", "x"},      {"x//", "x"},     {"abc", "abc"},
      {"abc/def", "def"}, {"a/b/.x", ".x"}, {"a/b/c.", "c."},
  };
  for (const Pair& c : bases) EXPECT_EQ(Base(c.input, kPosix), c.want) << "Base " << c.input;

  EXPECT_TRUE(IsAbs("/", kPosix));
  EXPECT_TRUE(IsAbs("/a", kPosix));
  EXPECT_FALSE(IsAbs("", kPosix));
  EXPECT_FALSE(IsAbs("a/b", kPosix));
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
    EXPECT_EQ(Rel(c.base, c.target, kPosix), c.want) << c.base << " -> " << c.target;
  }
}

// POSIX style knows nothing of volumes or backslashes, whatever the host.
TEST(PosixStyleTest, BackslashesAndColonsAreOrdinaryCharacters) {
  EXPECT_EQ(Clean(R"(a\b/../c)", kPosix), "c");
  EXPECT_EQ(Clean(R"(C:\x\..)", kPosix), R"(C:\x\..)");
  EXPECT_EQ(Clean("c:", kPosix), "c:");
  EXPECT_EQ(Join("C:", "a", kPosix), "C:/a");
  EXPECT_EQ(Dir(R"(//host/share\x)", kPosix), "/host");
  EXPECT_EQ(Base(R"(a\b)", kPosix), R"(a\b)");
  EXPECT_FALSE(IsAbs(R"(C:\x)", kPosix));
  EXPECT_FALSE(IsAbs(R"(\\host\share)", kPosix));
  EXPECT_EQ(Rel("/A", "/a/b", kPosix), "../a/b");
  EXPECT_EQ(Separator(kPosix), '/');
  EXPECT_FALSE(IsSeparator('\\', kPosix));
}

TEST(NativeStyleTest, IsTheBuildsOwn) {
  for (const std::string_view path : {R"(C:\a\..\b)", "//host/share/x/", R"(\\?\C:)", "c:x"}) {
    EXPECT_EQ(Clean(path), Clean(path, kNativeStyle)) << path;
    EXPECT_EQ(Dir(path), Dir(path, kNativeStyle)) << path;
    EXPECT_EQ(Base(path), Base(path, kNativeStyle)) << path;
    EXPECT_EQ(IsAbs(path), IsAbs(path, kNativeStyle)) << path;
  }
  EXPECT_EQ(Join("c:", "x"), Join("c:", "x", kNativeStyle));
  EXPECT_EQ(Separator(), Separator(kNativeStyle));
}

constexpr Style kWindows = Style::kWindows;

TEST(WindowsCleanTest, KeepsTheVolumeAndWritesBackslashes) {
  const Pair cases[] = {
      {"", "."},
      {"/", R"(\)"},
      {R"(\)", R"(\)"},
      {R"(a/b\\c/.\)", R"(a\b\c)"},
      {R"(\a\..\..\b)", R"(\b)"},
      {"..//a", R"(..\a)"},
      // Drives, rooted or relative to the drive's current directory.
      {"c:", "c:."},
      {"C:.", "C:."},
      {R"(C:\)", R"(C:\)"},
      {"c:/", R"(c:\)"},
      {R"(c:\abc\def\..\..)", R"(c:\)"},
      {R"(c:\..\abc)", R"(c:\abc)"},
      {R"(c:abc\..\..\.\.\..\def)", R"(c:..\..\def)"},
      {R"(c:\b:\..\..\..\d)", R"(c:\d)"},
      {R"(C:/Users/Ann/./Documents/)", R"(C:\Users\Ann\Documents)"},
      // UNC shares: server and share are the volume, whatever they read.
      {R"(\\host\share)", R"(\\host\share)"},
      {R"(\\Host\Share\)", R"(\\Host\Share\)"},
      {R"(\\host\share\foo\..\bar)", R"(\\host\share\bar)"},
      {"//host/share/foo/../baz", R"(\\host\share\baz)"},
      {R"(\\host\share\foo\..\..\..\..\bar)", R"(\\host\share\bar)"},
      {R"(\\i\..\c$)", R"(\\i\..\c$)"},
      {"//abc", R"(\\abc)"},
      {"///abc", R"(\\\abc)"},
      {"//abc//", R"(\\abc\\)"},
      // Device paths keep their first element.
      {R"(\\?\C:\)", R"(\\?\C:\)"},
      {R"(\\?\C:\a\..\..)", R"(\\?\C:\)"},
      {R"(\\.\C:\\\\a)", R"(\\.\C:\a)"},
      {R"(\\.\UNC\host\share\a\..\..)", R"(\\.\UNC\host\share\)"},
      {R"(\??\C:\x\..)", R"(\??\C:\)"},
      {R"(\??\C:)", R"(\??\C:)"},
      // A volume cannot appear out of a path that had none.
      {"a/../c:", R"(.\c:)"},
      {R"(a\..\c:\a)", R"(.\c:\a)"},
      {R"(.\c:foo)", R"(.\c:foo)"},
      {"a/../../c:", R"(..\c:)"},
      {R"(/a/../??/a)", R"(\.\??\a)"},
      {"foo:bar", "foo:bar"},
      {R"(1:\x\.)", R"(1:\x)"},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(Clean(c.input, kWindows), c.want) << c.input;
    EXPECT_EQ(Clean(c.want, kWindows), c.want) << c.want;
  }
}

TEST(WindowsJoinTest, SeparatesElementsButNotADriveFromItsPath) {
  struct Case {
    std::vector<std::string> elements;
    std::string want;
  };
  const Case cases[] = {
      {{"directory", "file"}, R"(directory\file)"},
      {{R"(C:\Windows\)", "System32"}, R"(C:\Windows\System32)"},
      {{R"(C:\Windows\)", ""}, R"(C:\Windows)"},
      {{R"(C:\)", "Windows"}, R"(C:\Windows)"},
      {{"C:", "a"}, "C:a"},
      {{"C:", R"(a\b)"}, R"(C:a\b)"},
      {{"C:", "", "b"}, "C:b"},
      {{"C:", ""}, "C:."},
      {{"C:", R"(\a)"}, R"(C:\a)"},
      {{"C:", "", R"(\a)"}, R"(C:\a)"},
      {{"C:.", "a"}, "C:a"},
      {{"C:a", "b", "d"}, R"(C:a\b\d)"},
      {{R"(\\host\share)", "foo"}, R"(\\host\share\foo)"},
      {{"//host/share", "foo/bar"}, R"(\\host\share\foo\bar)"},
      {{R"(\)", ""}, R"(\)"},
      {{R"(\)", "a", "b"}, R"(\a\b)"},
      {{R"(\\)", "a", "b"}, R"(\\a\b)"},
      {{R"(\)", R"(\\a\b)", "c"}, R"(\a\b\c)"},
      {{R"(\\a\)", "b", "c"}, R"(\\a\b\c)"},
      {{R"(a:\b\c)", R"(x\..\y:\..\..\z)"}, R"(a:\b\z)"},
      {{R"(\)", R"(??\a)"}, R"(\.\??\a)"},
      {{"a:b:", "c"}, R"(a:b:\c)"},
      {{R"(x\c:)", ".."}, "x"},
      {{"", ""}, ""},
      {{"", "", R"(a/)"}, "a"},
      {{"C:/Users/Ann", "Documents", "PowerShell", "Microsoft.PowerShell_profile.ps1"},
       R"(C:\Users\Ann\Documents\PowerShell\Microsoft.PowerShell_profile.ps1)"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string>& e = c.elements;
    std::string got;
    if (e.size() == 2) got = Join(e[0], e[1], kWindows);
    if (e.size() == 3) got = Join(e[0], e[1], e[2], kWindows);
    if (e.size() == 4) got = Join(e[0], e[1], e[2], e[3], kWindows);
    EXPECT_EQ(got, c.want) << testing::PrintToString(e);
  }
}

TEST(WindowsDirBaseTest, SplitAfterTheVolume) {
  const Pair dirs[] = {
      {"", "."},
      {"c:", "c:."},
      {"c:.", "c:."},
      {"c:a", "c:."},
      {R"(c:\)", R"(c:\)"},
      {R"(c:\a)", R"(c:\)"},
      {R"(c:a\b)", "c:a"},
      {R"(c:a\b\c)", R"(c:a\b)"},
      {"C:/Users/Ann/.bashrc", R"(C:\Users\Ann)"},
      {R"(a/b\c)", R"(a\b)"},
      {R"(\\host\share)", R"(\\host\share)"},
      {R"(\\host\share\)", R"(\\host\share\)"},
      {R"(\\host\share\a)", R"(\\host\share\)"},
      {R"(\\host\share\a\b)", R"(\\host\share\a)"},
      {"//host/share/a", R"(\\host\share\)"},
      {R"(\\\\)", R"(\\\\)"},
      {R"(\\?\C:\x)", R"(\\?\C:\)"},
  };
  for (const Pair& c : dirs) EXPECT_EQ(Dir(c.input, kWindows), c.want) << "Dir " << c.input;

  const Pair bases[] = {
      {"", "."},
      {R"(c:\)", R"(\)"},
      {"c:.", "."},
      {"c:a", "a"},
      {R"(c:\a\b)", "b"},
      {R"(c:a\b)", "b"},
      {R"(a/b\c\/)", "c"},
      {R"(\\host\share)", R"(\)"},
      {R"(\\host\share\)", R"(\)"},
      {R"(\\host\share\a)", "a"},
      {"//", R"(\)"},
  };
  for (const Pair& c : bases) EXPECT_EQ(Base(c.input, kWindows), c.want) << "Base " << c.input;
}

TEST(WindowsIsAbsTest, NeedsAVolumeAndARoot) {
  for (const char* path :
       {R"(C:\)", "c:/a", R"(\\host\share)", R"(\\host\share\a)", "//host/share/a", R"(\\?\C:\a)",
        R"(\\.\UNC\host\share)", R"(\??\C:\x)"}) {
    EXPECT_TRUE(IsAbs(path, kWindows)) << path;
  }
  for (const char* path : {"", R"(\)", "/a", "C:", "C:a", R"(a\b)", R"(1:\a)", R"(\??\C:)"}) {
    EXPECT_FALSE(IsAbs(path, kWindows)) << path;
  }
}

TEST(WindowsRelTest, MatchesVolumesAndNamesWithoutCase) {
  struct Case {
    std::string base;
    std::string target;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {R"(C:\a\b)", R"(C:\a\b)", "."},
      {R"(C:\a\b)", R"(c:\A\B\c)", "c"},
      {R"(C:\Users)", R"(c:\USERS\Ann\X)", R"(Ann\X)"},
      {R"(C:\a)", R"(C:\b\c)", R"(..\b\c)"},
      {"C:/a/b", R"(C:\a\c)", R"(..\c)"},
      {R"(C:\a\b\c)", R"(C:\)", R"(..\..\..)"},
      {"C:a", "C:b", R"(..\b)"},
      {"C:", R"(C:a\b)", R"(a\b)"},
      {R"(\a)", R"(\a\b)", "b"},
      {"a", R"(a\b)", "b"},
      {R"(\\host\share)", R"(\\HOST\Share\x)", "x"},
      {R"(\\host\share\x)", R"(\\host\share)", ".."},
      {R"(\\?\C:\a)", R"(\\?\c:\a\b)", "b"},
      {R"(C:\a)", R"(D:\a)", std::nullopt},
      {R"(C:\a)", "C:a", std::nullopt},
      {R"(\a)", R"(C:\a)", std::nullopt},
      {R"(\\host\share\a)", R"(\\other\share\a)", std::nullopt},
      {R"(\\?\C:\a)", R"(C:\a)", std::nullopt},
      // A share still to be named takes in whatever is joined onto it.
      {R"(\\host)", R"(\\host\share\x)", std::nullopt},
      {"//", "//", std::nullopt},
      {R"(..\a)", "b", std::nullopt},
      // The mark that keeps a name with a colon off the drives is no element.
      {R"(a\..\c:x)", "b", R"(..\b)"},
      {"b", R"(a\..\c:x\y)", R"(..\c:x\y)"},
      {".", R"(a\..\c:x)", R"(.\c:x)"},
      {R"(\a\..\??)", R"(/x/../??/b)", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rel(c.base, c.target, kWindows), c.want) << c.base << " -> " << c.target;
  }
}

}  // namespace
}  // namespace vorlan::paths
