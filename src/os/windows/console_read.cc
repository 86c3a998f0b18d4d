#include "os/windows/console_read.h"

#include <algorithm>
#include <string>

#include "base/io.h"
#include "os/native_error.h"
#include "os/windows/wide.h"

namespace vorlan::os::windows {
namespace {

// UTF-8 already taken from the console but not yet handed out.
std::string pending;

constexpr std::size_t kMaxUnits = 1024;
constexpr wchar_t kCtrlZ = 0x1A;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

Error ReadError() { return SystemError("read", "CONIN$", LastNativeError()); }

}  // namespace

Result<std::size_t> ReadConsoleText(HANDLE console, DWORD mode, std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (pending.empty()) {
    wchar_t units[kMaxUnits + 1];
    DWORD count = 0;
    // One UTF-16 unit gives at most three bytes; more go to `pending`.
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxUnits));
    if (!::ReadConsoleW(console, units, wanted, &count, nullptr)) return ReadError();
    // The second half of a pair is already queued: read it with the first.
    if (count > 0 && IsHighSurrogate(units[count - 1])) {
      DWORD more = 0;
      if (!::ReadConsoleW(console, units + count, 1, &more, nullptr)) return ReadError();
      count += more;
    }
    // Nothing read (Ctrl-C ends a line read so) is the end, as for ReadFile.
    if (count == 0) return EndOfInput();
    if ((mode & ENABLE_PROCESSED_INPUT) != 0 && units[0] == kCtrlZ) return EndOfInput();
    pending = Narrow({units, count});
  }
  const std::size_t size = std::min(pending.size(), buffer.size());
  std::copy_n(pending.begin(), size, buffer.begin());
  pending.erase(0, size);
  return size;
}

bool HasPendingConsoleText() { return !pending.empty(); }

}  // namespace vorlan::os::windows
