#include "catalog/client.h"

#include <unordered_set>

#include "base/format.h"
#include "base/text.h"
#include "catalog/catalog_response_internal.h"
#include "catalog/model_filter_internal.h"
#include "httpx/redirect_policy.h"
#include "vorlan/build_settings.h"

namespace vorlan::catalog {
namespace {

constexpr std::size_t kMaxResponseBytes = 4 << 20;
constexpr const char* kUnexpectedOrigin = "model catalog redirected to an unexpected origin";

// Only the ASCII controls: the key goes into a header line.
bool containsASCIIControl(std::string_view value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

bool sameCatalogOrigin(const httpx::URL& actual, const httpx::URL& expected) {
  // Path and query are not compared, so a redirect may move within the origin.
  return httpx::EqualFoldASCII(actual.Scheme, expected.Scheme) &&
         httpx::EqualFoldASCII(actual.Host, expected.Host) && !actual.HasUserInfo() &&
         actual.Fragment.empty();
}

}  // namespace

std::string HTTPError::Message() const { return Sprintf("model catalog returned HTTP %s", Status); }

std::string HTTPError::MessageOf(const HTTPError* error) {
  return error != nullptr ? error->Message() : "model catalog request failed";
}

bool IsAuthenticationError(const Error& error) {
  const HTTPError* http_error = As<HTTPError>(error);
  return http_error != nullptr && (http_error->StatusCode == 401 || http_error->StatusCode == 403);
}

Result<std::vector<std::string>> Client::Models(const Context& ctx,
                                                const std::string& api_key) const {
  if (api_key.empty() || text::TrimSpace(api_key).size() != api_key.size() ||
      containsASCIIControl(api_key)) {
    return Error("API key is invalid");
  }
  const std::string base(
      text::TrimRightChar(BaseURL.empty() ? settings::kServiceAPIOrigin : BaseURL, '/'));
  Result<httpx::URL> expected = httpx::ParseURL(base);
  if (!expected || expected->Scheme.empty() || expected->Host.empty() || expected->HasUserInfo() ||
      !expected->RawQuery.empty() || !expected->Fragment.empty()) {
    return Error("model catalog base URL is invalid");
  }

  VORLAN_TRY_ASSIGN(httpx::Request request, httpx::NewRequest("GET", base + "/v1/models"));
  request.SetHeader("Authorization", "Bearer " + api_key);
  const httpx::Client client = httpx::WithRedirectPolicy(
      HTTPClient, kRequestTimeout, [origin = *expected](const httpx::Request& next) -> Status {
        if (!sameCatalogOrigin(next.URL, origin)) return Error(kUnexpectedOrigin);
        return Ok();
      });
  VORLAN_TRY_ASSIGN(httpx::Response response, client.Do(ctx, request));
  if (!sameCatalogOrigin(response.URL, *expected)) return Error(kUnexpectedOrigin);
  if (response.StatusCode < 200 || response.StatusCode > 299) {
    HTTPError failure{response.StatusCode, response.Status};
    std::string message = failure.Message();
    return Error::WithPayload(std::move(failure), std::move(message));
  }

  VORLAN_TRY_ASSIGN(CatalogResponse decoded,
                    ReadCatalogResponse(*response.Body, kMaxResponseBytes, isSupportedCodexModel));
  const CatalogRows& rows = decoded.Data.Count > 0 ? decoded.Data : decoded.Models;
  std::vector<std::string> models;
  std::unordered_set<std::string_view> seen(rows.IDs.size());
  for (const std::string& id : rows.IDs) {
    if (seen.insert(id).second) models.push_back(id);
  }
  return models;
}

Client NewClient(std::optional<httpx::Client> http_client) {
  Client client;
  client.BaseURL = settings::kServiceAPIOrigin;
  // A client passed in keeps its own Timeout.
  if (!http_client) {
    http_client.emplace();
    http_client->Timeout = kRequestTimeout;
  }
  client.HTTPClient = std::move(http_client);
  return client;
}

}  // namespace vorlan::catalog
