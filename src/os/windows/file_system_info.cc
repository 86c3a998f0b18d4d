#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "os/native_error.h"
#include "os/windows/file_system_internal.h"

namespace vorlan::os::windows {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr long long kTicksPerSecond = 10'000'000;
constexpr long long kEpochTo1601Seconds = 11'644'473'600;

std::chrono::sys_seconds SecondsOf(const FILETIME& time) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return std::chrono::sys_seconds(
      std::chrono::seconds(static_cast<long long>(ticks / kTicksPerSecond) - kEpochTo1601Seconds));
}

// Windows keeps one bit where POSIX keeps nine: the read-only attribute,
// which directories ignore.
FileMode PermissionsOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0777;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

// A token's variable-length record, such as TOKEN_USER.
std::vector<BYTE> TokenRecord(HANDLE token, TOKEN_INFORMATION_CLASS which) {
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<BYTE> record(size);
  if (size == 0 || !::GetTokenInformation(token, which, record.data(), size, &size)) return {};
  return record;
}

// The owners this process gives to what it makes: its user, and the groups
// it may name as owner. An elevated administrator's files belong to the
// Administrators group, and they are still the user's own.
class ProcessOwners {
 public:
  ProcessOwners() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    const std::vector<BYTE> user = TokenRecord(token, TokenUser);
    if (!user.empty()) Add(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    const std::vector<BYTE> groups = TokenRecord(token, TokenGroups);
    if (!groups.empty()) {
      const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
      for (DWORD i = 0; i < list->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = list->Groups[i];
        constexpr DWORD kUsableOwner = SE_GROUP_OWNER | SE_GROUP_ENABLED;
        if ((group.Attributes & kUsableOwner) == kUsableOwner) Add(group.Sid);
      }
    }
    ::CloseHandle(token);
  }

  bool Includes(PSID sid) const {
    for (const std::vector<BYTE>& own : sids_) {
      if (::EqualSid(const_cast<BYTE*>(own.data()), sid)) return true;
    }
    return false;
  }

 private:
  void Add(PSID sid) {
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    sids_.emplace_back(bytes, bytes + ::GetLengthSid(sid));
  }

  std::vector<std::vector<BYTE>> sids_;
};

const ProcessOwners& OwnersOfThisProcess() {
  static const ProcessOwners owners;
  return owners;
}

// Unknown owners (a file system without security, a descriptor the
// handle may not read) count as nobody's.
void ReadOwner(HANDLE handle, FileInfo& info) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  if (owner != nullptr) {
    info.OwnedByUser = OwnersOfThisProcess().Includes(owner);
    info.OwnedBySystem = ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                         ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  }
  ::LocalFree(descriptor);
}

}  // namespace

FileType TypeOf(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return FileType::kSymlink;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::kOther;
  return FileType::kRegular;
}

Result<FileInfo> InfoOf(HANDLE handle, std::string_view op, std::string_view path,
                        bool with_owner) {
  FileInfo info;
  // Consoles, pipes and devices are no files of a disk.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return info;
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) {
    return SystemError(op, path, LastNativeError());
  }
  DWORD reparse_tag = 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
      return SystemError(op, path, LastNativeError());
    }
    reparse_tag = tag.ReparseTag;
  }
  info.Type = TypeOf(data.dwFileAttributes, reparse_tag);
  info.Permissions = PermissionsOf(data.dwFileAttributes);
  info.Modified = SecondsOf(data.ftLastWriteTime);
  if (with_owner) ReadOwner(handle, info);
  return info;
}

}  // namespace vorlan::os::windows
