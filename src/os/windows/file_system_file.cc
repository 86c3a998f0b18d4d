/*
 * Reads, writes, flushes and closes one open Win32 handle for the program and switches its
 * read-only attribute. All of this goes through the handle, so a rename of the path meanwhile does
 * not disturb it; the stored name serves callers and error texts. Close gives the handle up and so
 * comes last. A file dropped without it is closed by the handle's destructor, which reports no
 * error.
 */
#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "os/native_error.h"
#include "os/windows/file_system_internal.h"

namespace vorlan::os::windows {
namespace {

// ReadFile and WriteFile count in DWORD.
constexpr std::size_t kMaxChunk = std::numeric_limits<DWORD>::max();

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}

  const std::string& Name() const override { return name_; }

  Result<std::size_t> Read(std::span<char> buffer) override {
    if (buffer.empty()) return std::size_t{0};
    DWORD count = 0;
    if (!::ReadFile(handle_.get(), buffer.data(),
                    static_cast<DWORD>(std::min(buffer.size(), kMaxChunk)), &count, nullptr)) {
      // The end of the file is a count of zero, whether ReadFile succeeds with nothing read or
      // fails with ERROR_HANDLE_EOF.
      const NativeError failure = LastNativeError();
      if (failure.Value == ERROR_HANDLE_EOF) return std::size_t{0};
      return SystemError("read", name_, failure);
    }
    return static_cast<std::size_t>(count);
  }

  Status Write(std::string_view data) override {
    // One call takes at most 4294967295 bytes, so 5 GiB needs at least two turns.
    while (!data.empty()) {
      DWORD count = 0;
      if (!::WriteFile(handle_.get(), data.data(),
                       static_cast<DWORD>(std::min(data.size(), kMaxChunk)), &count, nullptr)) {
        return SystemError("write", name_, LastNativeError());
      }
      data.remove_prefix(count);
    }
    return Ok();
  }

  // Only the owner's write bit has a place on Windows: without it the file
  // is read-only.
  Status Chmod(FileMode mode) override {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return SystemError("chmod", name_, LastNativeError());
    }
    // With mode 0600, 0x21 (archive and read-only) becomes 0x20, while 0x01 alone becomes 0 and is
    // then replaced by FILE_ATTRIBUTE_NORMAL.
    DWORD attributes = basic.FileAttributes;
    if ((mode & 0200) != 0) {
      attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    } else {
      attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // Zero attributes would mean "leave them", zero times do mean that.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO changed{};
    changed.FileAttributes = attributes;
    if (!::SetFileInformationByHandle(handle_.get(), FileBasicInfo, &changed, sizeof changed)) {
      return SystemError("chmod", name_, LastNativeError());
    }
    return Ok();
  }

  Status Sync() override {
    if (!::FlushFileBuffers(handle_.get())) return SystemError("sync", name_, LastNativeError());
    return Ok();
  }

  Status Close() override {
    // The handle is gone even when CloseHandle reports an error; never retry.
    const HANDLE handle = handle_.Release();
    // The member is already empty here, so the destructor cannot close a value the system may have
    // given to another file.
    if (!::CloseHandle(handle)) return SystemError("close", name_, LastNativeError());
    return Ok();
  }

 private:
  UniqueHandle handle_;
  std::string name_;
};

}  // namespace

// Takes ownership of the handle: the caller must have released it.
std::unique_ptr<File> MakeFile(HANDLE handle, std::string name) {
  return std::make_unique<WindowsFile>(handle, std::move(name));
}

}  // namespace vorlan::os::windows
