/*
 * Loads the shared libcurl at run time and fills a CurlLibrary with its entry points, then
 * initialises it globally.
 */
#include <dlfcn.h>

#include "base/format.h"
#include "httpx/curl_library.h"

namespace vorlan::httpx {
namespace {

Result<CurlLibrary> openLibrary() {
  void* handle = ::dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Errorf("load %s: %s", kCurlLibraryName, ::dlerror());
  CurlLibrary library;
// One missing symbol fails the whole load, so callers need not test single pointers for null.
#define VORLAN_CURL_RESOLVE(name)                                                          \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, "curl_" #name)); \
  if (library.name == nullptr) return Errorf("load %s: no curl_%s", kCurlLibraryName, #name);
  VORLAN_CURL_FUNCTIONS(VORLAN_CURL_RESOLVE)
#undef VORLAN_CURL_RESOLVE
  if (const CURLcode init = library.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
    return Errorf("initialise libcurl: %s", library.easy_strerror(init));
  }
  // The handle stays open for the life of the process.
  return library;
}

}  // namespace

Result<const CurlLibrary*> LoadCurl() {
  // The static is initialised once, even with concurrent first calls; a failure is kept too, so
  // later calls return the same error without retrying.
  static const Result<CurlLibrary> library = openLibrary();
  if (!library) return library.error();
  return &*library;
}

}  // namespace vorlan::httpx
