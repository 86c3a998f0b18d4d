#include <cstdlib>

#include "base/format.h"
#include "httpx/curl_library.h"
#include "httpx/trust_store.h"

namespace vorlan::httpx {
namespace {

Result<CurlLibrary> Init() {
  CurlLibrary library;
#define VORLAN_CURL_LINK(name) library.name = &::curl_##name;
  VORLAN_CURL_FUNCTIONS(VORLAN_CURL_LINK)
#undef VORLAN_CURL_LINK
  if (const CURLcode init = library.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
    return Errorf("initialise libcurl: %s", library.easy_strerror(init));
  }
  // This libcurl was built on another system and knows no bundle of its
  // own, so the one of the system it runs on is found here.
  library.CABundle = FindTrustBundle(std::getenv("SSL_CERT_FILE"), kSystemTrustBundles);
  return library;
}

}  // namespace

Result<const CurlLibrary*> LoadCurl() {
  static const Result<CurlLibrary> library = Init();
  if (!library) return library.error();
  return &*library;
}

}  // namespace vorlan::httpx
