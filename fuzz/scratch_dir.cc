/*
 * Keeps one in-memory file system for the whole process, which every function here shares. Files
 * written therefore stay until FreshScratchDir clears them, so a harness calls that first for each
 * input. A setup step that fails aborts, so no check runs on a half-made scratch state.
 */
#include "fuzz/scratch_dir.h"

#include <cstdlib>

#include "base/paths.h"
#include "os/testing/memory_file_system.h"

namespace vorlan::fuzz {
namespace {

os::test_support::MemoryFileSystem& Memory() {
  static os::test_support::MemoryFileSystem files;
  return files;
}

}  // namespace

const os::FileSystem& ScratchFileSystem() { return Memory(); }

const std::string& FreshScratchDir() {
  static const std::string dir = "/home/fuzz";
  Memory().Clear();
  if (!os::MkdirAll(Memory(), dir, 0700)) std::abort();
  return dir;
}

void WriteScratchFile(const std::string& path, std::string_view content) {
  const os::FileSystem& files = Memory();
  if (!os::MkdirAll(files, paths::Dir(path), 0700)) std::abort();
  // CreateExclusive makes only new files, so an old one has to go first.
  if (files.Lstat(path) && !files.Remove(path)) std::abort();
  auto file = files.CreateExclusive(path, 0644);
  if (!file || !(*file)->Write(content) || !(*file)->Close()) std::abort();
}

std::string ScratchFileOrEmpty(const std::string& path) {
  auto read = os::ReadFileIfExists(Memory(), path);
  return read && *read ? **read : std::string();
}

}  // namespace vorlan::fuzz
