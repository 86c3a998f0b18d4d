/*
 * Parses and resolves URLs by giving the text to libcurl's URL API and copying the parts back out
 * into a URL. Both entry points make a fresh handle, set text on it and end in fromHandle;
 * resolving sets the base first and the reference second, on the same handle. The handle's deleter
 * carries the function table from LoadCurl, so the helpers need only the handle.
 */
#include "httpx/url.h"

#include <memory>

#include "base/format.h"
#include "httpx/curl_library.h"

namespace vorlan::httpx {
namespace {

// Keeps the table the handle was made with, so that the same library releases it.
struct URLHandleFree {
  const CurlLibrary* curl;
  void operator()(CURLU* handle) const { curl->url_cleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleFree>;

Result<URLHandle> newHandle(std::string_view text) {
  VORLAN_TRY_ASSIGN(const CurlLibrary* curl, LoadCurl());
  URLHandle handle(curl->url(), URLHandleFree{curl});
  if (!handle) return Errorf("parse %q: out of memory", text);
  return handle;
}

// Schemes curl does not know are still URLs to compare; the client limits
// what it connects to.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME;

// Any failure of url_get gives nullopt, so an absent part and one that could not be read look
// alike to the caller.
std::optional<std::string> urlPart(const URLHandle& handle, CURLUPart part,
                                   unsigned int flags = 0) {
  const CurlLibrary& curl = *handle.get_deleter().curl;
  char* value = nullptr;
  if (curl.url_get(handle.get(), part, &value, flags) != CURLUE_OK) return std::nullopt;
  // The string is curl's allocation: copy it first, then release it with curl's own free.
  std::string text(value);
  curl.free(value);
  return text;
}

Result<URL> fromHandle(const URLHandle& handle, std::string_view original) {
  URL url;
  std::optional<std::string> text = urlPart(handle, CURLUPART_URL);
  std::optional<std::string> host = urlPart(handle, CURLUPART_HOST);
  if (!text || !host) return Errorf("parse %q: missing host", original);
  url.Text = std::move(*text);
  url.Host = std::move(*host);
  // curl gives host and port apart: "[::1]" and "8443" become "[::1]:8443".
  if (const auto port = urlPart(handle, CURLUPART_PORT)) url.Host += ":" + *port;
  url.Scheme = urlPart(handle, CURLUPART_SCHEME).value_or("");
  url.User = urlPart(handle, CURLUPART_USER);
  // A password without a user name still counts as user info, so HasUserInfo stays true.
  if (!url.User && urlPart(handle, CURLUPART_PASSWORD)) url.User = "";
  url.Path = urlPart(handle, CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  url.RawQuery = urlPart(handle, CURLUPART_QUERY).value_or("");
  url.Fragment = urlPart(handle, CURLUPART_FRAGMENT).value_or("");
  return url;
}

Error parseError(const URLHandle& handle, std::string_view text, CURLUcode code) {
  return Errorf("parse %q: %s", text, handle.get_deleter().curl->url_strerror(code));
}

CURLUcode setURL(const URLHandle& handle, const std::string& text) {
  return handle.get_deleter().curl->url_set(handle.get(), CURLUPART_URL, text.c_str(), kParseFlags);
}

}  // namespace

Result<URL> ParseURL(std::string_view text) {
  VORLAN_TRY_ASSIGN(const URLHandle handle, newHandle(text));
  if (const CURLUcode code = setURL(handle, std::string(text)); code != CURLUE_OK) {
    return parseError(handle, text, code);
  }
  return fromHandle(handle, text);
}

Result<URL> ResolveReference(const URL& base, std::string_view reference) {
  VORLAN_TRY_ASSIGN(const URLHandle handle, newHandle(reference));
  // Setting a relative URL on a handle that holds the base resolves it.
  if (setURL(handle, base.Text) != CURLUE_OK) {
    // Quotes the base, not the reference, since the base is what failed.
    return Errorf("parse %q: base URL is not absolute", base.Text);
  }
  if (const CURLUcode code = setURL(handle, std::string(reference)); code != CURLUE_OK) {
    return parseError(handle, reference, code);
  }
  return fromHandle(handle, reference);
}

}  // namespace vorlan::httpx
