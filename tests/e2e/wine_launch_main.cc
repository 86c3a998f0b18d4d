// vorlan-wine-launch: runs a Windows program with an environment that wine
// would not leave alone. Wine sets USERPROFILE, PATH and the like from its
// prefix for a program started from Linux, whatever the caller's
// environment says, but a program that a Windows process starts gets the
// environment it is given. So each variable VORLAN_WINE_SET_NAME becomes
// NAME here (the prefixed one goes), and the rest of this command line,
// exactly as written, runs with this program's streams and console. Its
// exit status is this program's; 127 when it could not be started.
//
// On a console, VORLAN_WINE_KEYS may name a file whose bytes, as they are
// appended, become keys typed on the console, each with its character.
// Wine turns what a terminal sends for an arrow key into a key event
// without a character, which a program reading the console as text in
// virtual-terminal input mode never sees; Windows gives such a program the
// characters of the escape sequence, and through this file a test types
// those.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::wstring_view kPrefix = L"VORLAN_WINE_SET_";
constexpr const wchar_t* kKeysVariable = L"VORLAN_WINE_KEYS";

void ApplyPrefixedVariables() {
  std::vector<std::pair<std::wstring, std::wstring>> found;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const std::size_t equals = text.find(L'=', kPrefix.size());
    if (!text.starts_with(kPrefix) || equals == std::wstring_view::npos) continue;
    found.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& [prefixed, value] : found) {
    ::SetEnvironmentVariableW(prefixed.c_str(), nullptr);
    ::SetEnvironmentVariableW(prefixed.substr(kPrefix.size()).c_str(), value.c_str());
  }
}

// The command line after this program's own name, which ends at the first
// blank outside quotes (the rule for a program name, where a backslash
// escapes nothing).
std::wstring RestOfCommandLine() {
  std::wstring_view line = ::GetCommandLineW();
  bool quoted = false;
  std::size_t at = 0;
  for (; at < line.size(); ++at) {
    if (line[at] == L'"') quoted = !quoted;
    if (!quoted && (line[at] == L' ' || line[at] == L'\t')) break;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  return std::wstring(line.substr(at));
}

// "" when the variable is unset; it is taken out of the environment.
std::wstring TakeVariable(const wchar_t* name) {
  std::wstring value(::GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (value.empty()) return value;
  value.resize(::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  ::SetEnvironmentVariableW(name, nullptr);
  return value;
}

void TypeOnConsole(HANDLE console, std::string_view bytes) {
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            static_cast<int>(text.size()))));
  std::vector<INPUT_RECORD> records;
  for (const wchar_t unit : text) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.UnicodeChar = unit;
    if (unit == L'\r') record.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    records.push_back(record);
  }
  DWORD written = 0;
  ::WriteConsoleInputW(console, records.data(), static_cast<DWORD>(records.size()), &written);
}

// Follows the file for as long as this program runs.
DWORD WINAPI TypeKeysFrom(void* parameter) {
  const std::wstring path(static_cast<const wchar_t*>(parameter));
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  const HANDLE console =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE || console == INVALID_HANDLE_VALUE) {
    std::fputs("vorlan-wine-launch: cannot follow the keys file on a console\n", stderr);
    return 1;
  }
  char buffer[256];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) return 1;
    if (count == 0) {
      ::Sleep(20);
      continue;
    }
    TypeOnConsole(console, {buffer, count});
  }
}

}  // namespace

int main() {
  ApplyPrefixedVariables();
  static std::wstring keys = TakeVariable(kKeysVariable);
  if (!keys.empty()) ::CreateThread(nullptr, 0, TypeKeysFrom, keys.data(), 0, nullptr);
  std::wstring command_line = RestOfCommandLine();
  if (command_line.empty()) {
    std::fputs("usage: vorlan-wine-launch PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    ::SetHandleInformation(::GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child)) {
    std::fprintf(stderr, "vorlan-wine-launch: cannot start the program (error %lu)\n",
                 ::GetLastError());
    return 127;
  }
  ::CloseHandle(child.hThread);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 127;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hProcess);
  return static_cast<int>(status);
}
