// UTF-8 inside the program, UTF-16 at the Win32 boundary.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::os::windows {

// Invalid UTF-8 becomes U+FFFD, as Win32 itself would read it.
std::wstring Widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace vorlan::os::windows
