#include <windows.h>

#include <algorithm>
#include <limits>

#include "os/native_error.h"
#include "os/os_file.h"
#include "os/windows/console_read.h"

namespace vorlan::os {
namespace {

OsFile::NativeHandle StandardHandle(DWORD which) {
  return reinterpret_cast<OsFile::NativeHandle>(::GetStdHandle(which));
}

HANDLE HandleOf(OsFile::NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Goes by the handle's role, not its kind: a standard input redirected from a file is still named
// CONIN$.
const char* NameOf(OsFile::NativeHandle handle) {
  if (handle == StandardHandle(STD_INPUT_HANDLE)) return "CONIN$";
  if (handle == StandardHandle(STD_OUTPUT_HANDLE) || handle == StandardHandle(STD_ERROR_HANDLE)) {
    return "CONOUT$";
  }
  return "file";
}

// ReadFile and WriteFile count in DWORD.
constexpr std::size_t kMaxChunk = std::numeric_limits<DWORD>::max();

}  // namespace

OsFile& OsFile::Stdin() {
  // The handle is looked up on the first call and kept. Borrowed, so the destructor leaves it
  // open.
  static OsFile file(StandardHandle(STD_INPUT_HANDLE), Ownership::kBorrowed);
  return file;
}

OsFile& OsFile::Stdout() {
  static OsFile file(StandardHandle(STD_OUTPUT_HANDLE), Ownership::kBorrowed);
  return file;
}

OsFile& OsFile::Stderr() {
  static OsFile file(StandardHandle(STD_ERROR_HANDLE), Ownership::kBorrowed);
  return file;
}

OsFile::OsFile(NativeHandle handle, Ownership ownership) : handle_(handle), ownership_(ownership) {}

OsFile::~OsFile() {
  const HANDLE handle = HandleOf(handle_);
  if (ownership_ == Ownership::kOwned && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
}

Result<std::size_t> OsFile::Read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (DWORD mode = 0; ::GetConsoleMode(HandleOf(handle_), &mode)) {
    return windows::ReadConsoleText(HandleOf(handle_), mode, buffer);
  }
  DWORD count = 0;
  if (!::ReadFile(HandleOf(handle_), buffer.data(),
                  static_cast<DWORD>(std::min(buffer.size(), kMaxChunk)), &count, nullptr)) {
    const NativeError failure = LastNativeError();
    // The writing end of a pipe went away: that is the end of the input.
    if (failure.Value == ERROR_BROKEN_PIPE) return EndOfInput();
    return SystemError("read", NameOf(handle_), failure);
  }
  if (count == 0) return EndOfInput();
  return static_cast<std::size_t>(count);
}

Status OsFile::Write(std::string_view data) {
  // One call takes at most kMaxChunk bytes: 5 GiB goes as 4294967295 bytes and then the remaining
  // 1073741825. Advancing by count also covers a call that writes less than asked.
  while (!data.empty()) {
    DWORD count = 0;
    if (!::WriteFile(HandleOf(handle_), data.data(),
                     static_cast<DWORD>(std::min(data.size(), kMaxChunk)), &count, nullptr)) {
      return SystemError("write", NameOf(handle_), LastNativeError());
    }
    data.remove_prefix(count);
  }
  return Ok();
}

bool OsFile::IsTerminal() const {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(handle_), &mode) != 0;
}

}  // namespace vorlan::os
