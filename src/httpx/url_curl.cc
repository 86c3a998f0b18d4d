#include "httpx/url.h"

#include <curl/curl.h>

#include <memory>

#include "base/format.h"

namespace vorlan::httpx {
namespace {

struct URLHandleFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleFree>;

// Schemes curl does not know are still URLs to compare; the client limits
// what it connects to.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> Part(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

Result<URL> FromHandle(CURLU* handle, std::string_view original) {
  URL url;
  std::optional<std::string> text = Part(handle, CURLUPART_URL);
  std::optional<std::string> host = Part(handle, CURLUPART_HOST);
  if (!text || !host) return Errorf("parse %q: missing host", original);
  url.Text = std::move(*text);
  url.Host = std::move(*host);
  if (const auto port = Part(handle, CURLUPART_PORT)) url.Host += ":" + *port;
  url.Scheme = Part(handle, CURLUPART_SCHEME).value_or("");
  url.User = Part(handle, CURLUPART_USER);
  if (!url.User && Part(handle, CURLUPART_PASSWORD)) url.User = "";
  url.Path = Part(handle, CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  url.RawQuery = Part(handle, CURLUPART_QUERY).value_or("");
  url.Fragment = Part(handle, CURLUPART_FRAGMENT).value_or("");
  return url;
}

Error ParseError(std::string_view text, CURLUcode code) {
  return Errorf("parse %q: %s", text, curl_url_strerror(code));
}

}  // namespace

Result<URL> ParseURL(std::string_view text) {
  URLHandle handle(curl_url());
  if (!handle) return Errorf("parse %q: out of memory", text);
  const std::string terminated(text);
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(),
                                          kParseFlags);
      code != CURLUE_OK) {
    return ParseError(text, code);
  }
  return FromHandle(handle.get(), text);
}

Result<URL> ResolveReference(const URL& base, std::string_view reference) {
  URLHandle handle(curl_url());
  if (!handle) return Errorf("parse %q: out of memory", reference);
  const std::string terminated(reference);
  // Setting a relative URL on a handle that holds the base resolves it.
  if (curl_url_set(handle.get(), CURLUPART_URL, base.Text.c_str(), kParseFlags) != CURLUE_OK) {
    return Errorf("parse %q: base URL is not absolute", base.Text);
  }
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(),
                                          kParseFlags);
      code != CURLUE_OK) {
    return ParseError(reference, code);
  }
  return FromHandle(handle.get(), reference);
}

}  // namespace vorlan::httpx
