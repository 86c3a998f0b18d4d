// The Windows form of ScopedEnv: the process's own environment block, which
// GetEnvironmentVariableW reads, with UTF-8 names and values.
#include <windows.h>

#include "os/windows/wide.h"
#include "tests/support/scoped_env.h"

namespace vorlan::test_support {
namespace {

// Asks for the size first, then for the value. The size counts the terminating null and the second
// call's length does not: "abc" gives 4, then 3, and the resize drops the spare character.
std::optional<std::string> Current(const std::string& name) {
  const std::wstring wide_name = os::windows::Widen(name);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  // A variable set to an empty value still reports 1 for its null, so it is not mistaken for an
  // unset one.
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length);
  return os::windows::Narrow(value);
}

// A null value pointer makes Windows delete the variable. wide_value is a local so that its
// characters outlive the call.
void Apply(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_value = value ? os::windows::Widen(*value) : std::wstring();
  ::SetEnvironmentVariableW(os::windows::Widen(name).c_str(), value ? wide_value.c_str() : nullptr);
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Has to come before Apply, which overwrites the value to be restored.
  previous_ = Current(name_);
  Apply(name_, value);
}

ScopedEnv::~ScopedEnv() { Apply(name_, previous_); }

}  // namespace vorlan::test_support
