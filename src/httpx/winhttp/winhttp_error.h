// Short English reasons for WinHTTP's error codes, for messages that read
// `Get "URL": REASON`.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan::httpx::winhttp {

// The reason for `code`; `secure_flags` are the WINHTTP_CALLBACK_STATUS_FLAG_*
// bits of the secure-failure callback that came before it, if any, and say
// which certificate check failed.
std::string WinHttpErrorText(std::uint32_t code, std::uint32_t secure_flags = 0);

}  // namespace vorlan::httpx::winhttp
