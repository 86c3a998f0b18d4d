#include <windows.h>

#include "tests/support/piped_input.h"

namespace vorlan::test_support {

// The pipe's buffer is made large enough for all of `input`, so that the
// write never waits for a reader.
std::unique_ptr<os::OsFile> PipedInput(std::string_view input) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, static_cast<DWORD>(input.size() + 4096))) {
    return nullptr;
  }
  auto reader = std::make_unique<os::OsFile>(reinterpret_cast<os::OsFile::NativeHandle>(read_end),
                                             os::OsFile::Ownership::kOwned);
  os::OsFile writer(reinterpret_cast<os::OsFile::NativeHandle>(write_end),
                    os::OsFile::Ownership::kOwned);
  if (!writer.Write(input)) return nullptr;
  return reader;
}

}  // namespace vorlan::test_support
