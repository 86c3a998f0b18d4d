/*
 * Turns a Win32 error number into a NativeError holding the number, the system's message and a
 * portable code. LastNativeError reads the calling thread's last error, so it must run before
 * another API call replaces it.
 */
#include <windows.h>

#include <string>

#include "os/native_error.h"
#include "os/windows/wide.h"

namespace vorlan::os {
namespace {

ErrorCode CodeFor(std::int64_t value) {
  switch (value) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorCode::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorCode::kExists;
    default: return ErrorCode::kNone;
  }
}

// The system's own sentence ("The system cannot find the file
// specified."), on one line.
std::string TextOf(DWORD value) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address through the cast pointer, hence the
  // LocalFree. IGNORE_INSERTS leaves placeholders alone, as no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, value, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = windows::Narrow({buffer, length});
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  // Numbers without a system message still get a text.
  if (text.empty()) text = "Windows error " + std::to_string(value);
  return text;
}

}  // namespace

NativeError NativeErrorOf(std::int64_t value) {
  return {value, TextOf(static_cast<DWORD>(value)), CodeFor(value)};
}

NativeError LastNativeError() { return NativeErrorOf(::GetLastError()); }

}  // namespace vorlan::os
