/*
 * Runs one list of file operations against the in-memory file system and the host's, and compares
 * what they report as text. The helpers turn a status, a result, a file's metadata or a list of
 * names into a string, so that one comparison covers values and errors alike. The steps share the
 * tree they build, in memory and on disk, so their order is part of the test. A second test checks
 * that clearing leaves an empty but usable root.
 */
#include "os/testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os::test_support {
namespace {

// What a call did, in words both file systems can be compared by.
std::string Outcome(const Status& status) {
  if (status) return "ok";
  std::string text = status.error().Message();
  // The error code is not part of the message, so it is spelled out: right wording with a wrong
  // code still shows as a difference.
  if (Is(status.error(), ErrorCode::kNotFound)) text += " [not found]";
  if (Is(status.error(), ErrorCode::kExists)) text += " [exists]";
  return text;
}

// Failures go through the overload above; `describe` is called on a value only.
template <typename T, typename Describe>
std::string Outcome(const Result<T>& result, Describe describe) {
  if (!result) return Outcome(Status(result.error()));
  return describe(*result);
}

// Creation is exclusive, so a second call for the same path returns the "exists" error and leaves
// the content as it was.
Status WriteNew(const FileSystem& files, const std::string& path, std::string_view content) {
  VORLAN_TRY_ASSIGN(std::unique_ptr<File> file, files.CreateExclusive(path, 0640));
  VORLAN_TRY(file->Write(content));
  VORLAN_TRY(file->Sync());
  return file->Close();
}

// Permissions come out in decimal: a file made with 0640 reads "file 416". The modification time
// is left out because the two files are made at different moments.
std::string Info(const FileInfo& info) {
  const char* type = info.Type == FileType::kRegular     ? "file"
                     : info.Type == FileType::kDirectory ? "directory"
                                                         : "other";
  return std::string(type) + " " + std::to_string(info.Permissions);
}

std::string Text(const std::string& text) { return text; }

// Two open files have no value to compare, so success becomes a fixed word.
template <typename T>
std::string Opened(const Result<T>& result) {
  return Outcome(result, [](const T&) { return std::string("opened"); });
}

// The outcomes of calls made in the order given.
std::string InTurn(std::initializer_list<std::string> outcomes) {
  // Callers pass a braced list, whose elements C++ evaluates left to right; as plain function
  // arguments the calls could run in another order. A failed call does not stop the later ones.
  std::string joined;
  for (const std::string& outcome : outcomes) joined += outcome + "; ";
  return joined;
}

std::string Names(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += name + ",";
  return joined;
}

// `run` gets the file system and the root to work under; `does` labels a mismatch.
struct Step {
  const char* does;
  std::function<std::string(const FileSystem&, const std::string&)> run;
};

// Each step in turn on the host's file system and on the stand-in, from the
// same directory: the tests that use the stand-in expect the host's
// answers, errors worded alike.
TEST(MemoryFileSystemTest, AnswersAsTheHostDoes) {
  const auto at = [](const std::string& root, std::string_view relative) {
    return paths::Join(root, relative);
  };
  // Each step starts from what the earlier ones left. The file created as d/f gains the name d/g,
  // which becomes d/h, and is e/f once d has been renamed to e. Adding, dropping or moving a step
  // can change the outcome of those after it.
  const std::vector<Step> steps = {
      {"mkdir", [&](auto& fs, auto& r) { return Outcome(fs.Mkdir(at(r, "d"), 0700)); }},
      {"mkdir again", [&](auto& fs, auto& r) { return Outcome(fs.Mkdir(at(r, "d"), 0700)); }},
      {"mkdir in a missing directory",
       [&](auto& fs, auto& r) { return Outcome(fs.Mkdir(at(r, "no/d"), 0700)); }},
      {"create", [&](auto& fs, auto& r) { return Outcome(WriteNew(fs, at(r, "d/f"), "hello")); }},
      {"create again",
       [&](auto& fs, auto& r) { return Outcome(WriteNew(fs, at(r, "d/f"), "again")); }},
      {"lstat", [&](auto& fs, auto& r) { return Outcome(fs.Lstat(at(r, "d/f")), Info); }},
      {"stat a directory", [&](auto& fs, auto& r) { return Outcome(fs.Stat(at(r, "d")), Info); }},
      {"read", [&](auto& fs, auto& r) { return Outcome(ReadFile(fs, at(r, "d/f")), Text); }},
      {"mkdir under a file",
       [&](auto& fs, auto& r) { return Outcome(fs.Mkdir(at(r, "d/f/x"), 0700)); }},
      {"lstat under a file",
       [&](auto& fs, auto& r) { return Outcome(fs.Lstat(at(r, "d/f/x")), Info); }},
      {"open a directory",
       [&](auto& fs, auto& r) { return Opened(fs.OpenForReading(at(r, "d"))); }},
      {"open a missing file",
       [&](auto& fs, auto& r) { return Opened(fs.OpenForReading(at(r, "d/missing"))); }},
      {"link", [&](auto& fs, auto& r) { return Outcome(fs.Link(at(r, "d/f"), at(r, "d/g"))); }},
      {"link again",
       [&](auto& fs, auto& r) { return Outcome(fs.Link(at(r, "d/f"), at(r, "d/g"))); }},
      {"rename a second name",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "d/g"), at(r, "d/h"))); }},
      {"rename over another name of the same file",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "d/h"), at(r, "d/f"))); }},
      {"read the second name",
       [&](auto& fs, auto& r) { return Outcome(ReadFile(fs, at(r, "d/h")), Text); }},
      {"rename without replacing",
       [&](auto& fs, auto& r) { return Outcome(fs.RenameNoReplace(at(r, "d/h"), at(r, "d/f"))); }},
      {"rename a file over a directory",
       [&](auto& fs, auto& r) {
         // The rename fails, so d/f stays for later steps, and k remains as the directory that is
         // later renamed over a file.
         return InTurn(
             {Outcome(fs.Mkdir(at(r, "k"), 0700)), Outcome(fs.Rename(at(r, "d/f"), at(r, "k")))});
       }},
      {"make a second directory",
       [&](auto& fs, auto& r) {
         // The file x makes e non-empty, which is what the next step needs to be refused.
         return InTurn(
             {Outcome(fs.Mkdir(at(r, "e"), 0755)), Outcome(WriteNew(fs, at(r, "e/x"), ""))});
       }},
      {"rename over a full directory",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "d"), at(r, "e"))); }},
      {"rename over an empty directory",
       [&](auto& fs, auto& r) {
         // With x gone e is empty and d can take its place, bringing f and h along.
         return InTurn(
             {Outcome(fs.Remove(at(r, "e/x"))), Outcome(fs.Rename(at(r, "d"), at(r, "e")))});
       }},
      {"the old name is gone",
       [&](auto& fs, auto& r) { return Outcome(fs.Lstat(at(r, "d")), Info); }},
      {"rename a directory into itself",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "e"), at(r, "e/sub"))); }},
      {"rename a directory over a file",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "k"), at(r, "e/f"))); }},
      {"remove a directory", [&](auto& fs, auto& r) { return Outcome(fs.Remove(at(r, "e"))); }},
      {"remove a missing file",
       [&](auto& fs, auto& r) { return Outcome(fs.Remove(at(r, "e/missing"))); }},
      {"rename a missing file",
       [&](auto& fs, auto& r) { return Outcome(fs.Rename(at(r, "missing"), at(r, "e/y"))); }},
      {"names in byte order, without those of subdirectories",
       [&](auto& fs, auto& r) {
         // '-' sorts before '/', so the map holds e/a, e/a-b, e/a/x in that order, and the nested
         // x has to be skipped. The listing is "a,a-b,f,h,".
         return InTurn({Outcome(fs.Mkdir(at(r, "e/a"), 0700)),
                        Outcome(WriteNew(fs, at(r, "e/a/x"), "")),
                        Outcome(WriteNew(fs, at(r, "e/a-b"), "")),
                        Outcome(fs.ReadDirNames(at(r, "e")), Names)});
       }},
      {"list a file",
       [&](auto& fs, auto& r) { return Outcome(fs.ReadDirNames(at(r, "e/f")), Names); }},
      {"temporary file",
       [&](auto& fs, auto& r) {
         // The suffixes differ between the two file systems, so only the form of the name is
         // compared, never the name itself. The file stays in e, so a listing of e after this step
         // would not match.
         auto temp = fs.CreateTemp(at(r, "e"), "t-");
         if (!temp) return Outcome(Status(temp.error()));
         const std::string base = paths::Base((*temp)->Name());
         return InTurn({std::to_string(IsTempName(base, "t-")),
                        Outcome(fs.Lstat((*temp)->Name()), Info), Outcome((*temp)->Close())});
       }},
      {"temporary file in a missing directory",
       [&](auto& fs, auto& r) { return Opened(fs.CreateTemp(at(r, "no"), "t-")); }},
      {"resolve",
       [&](auto& fs, auto& r) { return Outcome(fs.ResolveLinks(at(r, "e/../e/./f")), Text); }},
      {"resolve a missing file",
       [&](auto& fs, auto& r) { return Outcome(fs.ResolveLinks(at(r, "e/missing")), Text); }},
      {"sync a missing directory",
       [&](auto& fs, auto& r) { return Outcome(fs.SyncDirectory(at(r, "no"))); }},
  };

  vorlan::test_support::TempDir dir;
  const FileSystem& host = HostFileSystem();
  const Result<std::string> root = host.ResolveLinks(dir.path());
  ASSERT_TRUE(root);
  MemoryFileSystem memory;
  ASSERT_TRUE(MkdirAll(memory, *root, 0700));
  for (const Step& step : steps) {
    // A mismatch does not end the loop, and later ones may only follow from it: look at the first.
    // The two calls share no state, so it does not matter which runs first.
    EXPECT_EQ(step.run(memory, *root), step.run(host, *root)) << step.does;
  }
}

TEST(MemoryFileSystemTest, ClearLeavesOnlyTheRoot) {
  MemoryFileSystem memory;
  ASSERT_TRUE(MkdirAll(memory, "/a/b", 0700));
  memory.Clear();
  EXPECT_FALSE(memory.Lstat("/a"));
  // A missing directory would be an error here, so success shows that the root was put back.
  const auto names = memory.ReadDirNames("/");
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

}  // namespace
}  // namespace vorlan::os::test_support
