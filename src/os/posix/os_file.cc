/*
 * Carries OsFile's reads, writes and terminal check to a POSIX descriptor, retrying calls that a
 * signal interrupts and reporting other failures under the stream's name.
 */
#include <errno.h>
#include <unistd.h>

#include "os/native_error.h"
#include "os/os_file.h"

namespace vorlan::os {
namespace {

const char* NameOf(OsFile::NativeHandle handle) {
  switch (handle) {
    case STDIN_FILENO: return "/dev/stdin";
    case STDOUT_FILENO: return "/dev/stdout";
    case STDERR_FILENO: return "/dev/stderr";
    default: return "file";
  }
}

}  // namespace

OsFile& OsFile::Stdin() {
  // Borrowed, so the destructor run at exit leaves the process's descriptor open.
  static OsFile file(STDIN_FILENO, Ownership::kBorrowed);
  return file;
}

OsFile& OsFile::Stdout() {
  static OsFile file(STDOUT_FILENO, Ownership::kBorrowed);
  return file;
}

OsFile& OsFile::Stderr() {
  static OsFile file(STDERR_FILENO, Ownership::kBorrowed);
  return file;
}

OsFile::OsFile(NativeHandle handle, Ownership ownership) : handle_(handle), ownership_(ownership) {}

OsFile::~OsFile() {
  if (ownership_ == Ownership::kOwned && handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<std::size_t> OsFile::Read(std::span<char> buffer) {
  // Reading zero bytes returns 0, which would pass for the end of input below.
  if (buffer.empty()) return std::size_t{0};
  while (true) {
    const ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) return EndOfInput();
    if (errno != EINTR) return SystemError("read", NameOf(handle_), LastNativeError());
  }
}

Status OsFile::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t count = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", NameOf(handle_), LastNativeError());
    }
    // A write may take only part: after 3 of 10 bytes the loop goes on with the other 7. On
    // failure, the part already written stays written.
    data.remove_prefix(static_cast<std::size_t>(count));
  }
  return Ok();
}

bool OsFile::IsTerminal() const { return ::isatty(static_cast<int>(handle_)) == 1; }

}  // namespace vorlan::os
