// libcurl's entry points. The system's libcurl is loaded on the first
// request rather than linked: it brings some thirty shared libraries, and
// mapping them at start-up would cost every command that makes no request
// several milliseconds. A release artifact links its own static libcurl
// instead, for systems that have none.
#pragma once

#include <curl/curl.h>

#include <string>

#include "base/error.h"

namespace vorlan::httpx {

// clang-format cannot settle on a layout for this list.
// clang-format off
#define VORLAN_CURL_FUNCTIONS(X)                                                        \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo)            \
  X(easy_pause) X(easy_strerror) X(multi_init) X(multi_cleanup) X(multi_add_handle)     \
  X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_info_read)              \
  X(multi_strerror) X(slist_append) X(slist_free_all)
// clang-format on

struct CurlLibrary {
#define VORLAN_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  VORLAN_CURL_FUNCTIONS(VORLAN_CURL_MEMBER)
#undef VORLAN_CURL_MEMBER
  // The trust bundle to give every transfer; empty: libcurl's built-in one.
  std::string CABundle;
};

// The library, loaded and globally initialised once; the error says why it
// could not be.
Result<const CurlLibrary*> LoadCurl();

// The shared library's file name on this system, where it is loaded.
extern const char* const kCurlLibraryName;

}  // namespace vorlan::httpx
