#include "plugin/mirror_registry.h"

#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "httpx/redirect_policy.h"
#include "plugin/adapter.h"
#include "vorlan/build_settings.h"

namespace vorlan::plugin {
namespace {

constexpr std::string_view kManifestPath = "/.agents/plugins/marketplace.json";
constexpr std::string_view kMirrorRawPrefix = "/vorlan/plugins/raw/";
constexpr const char* kUnexpectedURL = "plugin catalog redirected to an unexpected URL";

// `value` as one URL path segment: a slash in it becomes %2F.
std::string escapePathSegment(std::string_view value) {
  constexpr std::string_view kKept = "-_.~$&+,;=:@";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

bool isBlank(std::string_view value) { return text::TrimSpace(value).empty(); }

// The manifest text, refused past the cap.
Result<std::string> readCapped(Reader& body) {
  Result<std::string> data = httpx::ReadAtMost(body, kMaxCatalogBytes + 1);
  if (!data) return Errorf("read plugin catalog: %w", data.error());
  if (data->size() > kMaxCatalogBytes) return Error("plugin catalog exceeds size limit");
  return data;
}

}  // namespace

std::string DefaultMarketplaceSource() {
  return std::string("https://") + settings::kGitHost + "/vorlan/plugins.git";
}

Status validateMirrorRef(std::string_view ref) {
  if (isBlank(ref)) return Error("plugin marketplace ref must not be empty");
  if (text::ContainsControl(ref))
    return Error("plugin marketplace ref contains a control character");
  return Ok();
}

bool sameMarketplaceEndpoint(const httpx::URL& actual, const httpx::URL& expected) {
  return actual.Scheme == expected.Scheme && httpx::EqualFoldASCII(actual.Host, expected.Host) &&
         !actual.HasUserInfo() && actual.Fragment.empty() && actual.Path == expected.Path &&
         actual.RawQuery == expected.RawQuery;
}

bool sameGiteeRawRedirect(const httpx::URL& actual, const httpx::URL& expected) {
  if (expected.Scheme != "https" || expected.Host != settings::kGitHost) return false;
  if (actual.Scheme != "https" || actual.Host != settings::kRawContentHost ||
      actual.HasUserInfo() || !actual.Fragment.empty()) {
    return false;
  }
  // The path is read again as the Git host would see it.
  Result<httpx::URL> reparsed =
      httpx::ParseURL(std::string("https://") + settings::kGitHost + expected.Path);
  if (!reparsed || !reparsed->Path.starts_with(kMirrorRawPrefix)) return false;
  return actual.Path == expected.Path && !actual.RawQuery.empty();
}

Result<std::string> MirrorRegistry::manifestURL(std::string_view ref) const {
  const std::string segment = escapePathSegment(ref);
  if (!RawBaseURL.empty()) {
    return std::string(text::TrimRightChar(RawBaseURL, '/')) + std::string(kMirrorRawPrefix) +
           segment + std::string(kManifestPath);
  }
  Result<httpx::URL> source = httpx::ParseURL(Source);
  if (!source || source->Scheme != "https" || source->Host.empty() || source->HasUserInfo()) {
    return Error("plugin marketplace source must be an HTTPS URL without credentials");
  }
  std::string_view base = text::TrimRightChar(Source, '/');
  if (base.size() > 3 && base.ends_with(".git")) base.remove_suffix(4);
  return std::string(base) + "/raw/" + segment + std::string(kManifestPath);
}

Result<MarketplaceCatalog> MirrorRegistry::Catalog(const Context& ctx,
                                                   const std::string& ref) const {
  std::string chosen = !isBlank(ref) ? ref : !isBlank(Ref) ? Ref : "main";
  VORLAN_TRY(validateMirrorRef(chosen));
  VORLAN_TRY_ASSIGN(const std::string url, manifestURL(chosen));
  const httpx::Client client = httpx::withDefaultTimeout(HTTP, kCatalogTimeout);

  Result<httpx::Request> request = httpx::NewRequest("GET", url);
  if (!request) return Errorf("create plugin catalog request: %w", request.error());
  if (RawBaseURL.empty() && (request->URL.Scheme != "https" || request->URL.HasUserInfo())) {
    return Error("plugin catalog request must use HTTPS without credentials");
  }
  const httpx::URL expected = request->URL;
  const bool raw_host_allowed = RawBaseURL.empty() && expected.Host == settings::kGitHost;
  const auto accepted = [expected, raw_host_allowed](const httpx::URL& target) {
    return sameMarketplaceEndpoint(target, expected) ||
           (raw_host_allowed && sameGiteeRawRedirect(target, expected));
  };
  request->SetHeader("Accept", "application/json");

  const httpx::Client guarded = httpx::WithRedirectPolicy(
      client, kCatalogTimeout, [accepted](const httpx::Request& next) -> Status {
        if (!accepted(next.URL)) return Error(kUnexpectedURL);
        return Ok();
      });
  Result<httpx::Response> response = guarded.Do(ctx, *request);
  if (!response) return Errorf("fetch plugin catalog: %w", response.error());
  if (!accepted(response->URL)) return Error(kUnexpectedURL);
  if (response->StatusCode < 200 || response->StatusCode > 299) {
    return Errorf("fetch plugin catalog: HTTP %s", response->Status);
  }
  VORLAN_TRY_ASSIGN(const std::string body, readCapped(*response->Body));

  const std::string_view marketplace = text::TrimSpace(Marketplace);
  Result<MarketplaceCatalog> catalog = ParseMarketplace(
      body, Source, chosen, marketplace.empty() ? kDefaultMarketplaceName : marketplace);
  if (!catalog) return Errorf("parse plugin catalog: %w", catalog.error());
  return catalog;
}

Result<MarketplaceHandle> MirrorRegistry::EnsureMarketplace(
    const Context& /*ctx*/, const MarketplaceCatalog& catalog) const {
  return writeAdapter(*Files, Root, catalog);
}

MirrorRegistry NewMirrorRegistry(std::string root, std::optional<httpx::Client> client) {
  MirrorRegistry registry;
  registry.Source = DefaultMarketplaceSource();
  registry.Ref = "main";
  registry.Marketplace = std::string(kDefaultMarketplaceName);
  registry.Root = std::move(root);
  if (!client) {
    client.emplace();
    client->Timeout = kCatalogTimeout;
  }
  registry.HTTP = std::move(client);
  return registry;
}

}  // namespace vorlan::plugin
