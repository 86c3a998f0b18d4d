// WinHTTP handles owned by the code that opened them.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <type_traits>

namespace vorlan::httpx::winhttp {

struct InternetHandleClose {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetHandleClose>;

}  // namespace vorlan::httpx::winhttp
