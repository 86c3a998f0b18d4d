// vorlan-wine-launch: runs a Windows program with an environment that wine
// would not leave alone. Wine sets USERPROFILE, PATH and the like from its
// prefix for a program started from Linux, whatever the caller's
// environment says, but a program that a Windows process starts gets the
// environment it is given. So each variable VORLAN_WINE_SET_NAME becomes
// NAME here (the prefixed one goes), and the rest of this command line,
// exactly as written, runs with this program's streams and console. Its
// exit status is this program's; 127 when it could not be started.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::wstring_view kPrefix = L"VORLAN_WINE_SET_";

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

}  // namespace

int main() {
  ApplyPrefixedVariables();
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
