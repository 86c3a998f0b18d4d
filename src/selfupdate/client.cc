/*
 * Carries out one update: fetches the release manifest and its signature, checks them, compares
 * versions, and downloads the artifact into a staged file that goes to the replacer. The order
 * matters: the manifest is parsed after its signature holds, and no file is touched before the
 * version and platform checks pass. Until the hand-off succeeds, a scoped removal owns the staged
 * file, so an error on the way deletes it. The functions after Update build the client and supply
 * the URL and path rules.
 */
#include "selfupdate/client.h"

#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "base/paths.h"
#include "httpx/redirect_policy.h"
#include "os/host.h"
#include "os/interrupt_removal.h"
#include "selfupdate/release/keys.h"
#include "selfupdate/release/version.h"
#include "selfupdate/replacement/leftovers.h"
#include "vorlan/build_settings.h"

namespace vorlan::selfupdate {
namespace {

constexpr os::FileMode kStagedMode = 0600;

Error unknownExecutable() { return Error("the path of the running executable is unknown"); }

// Must match a key of the manifest's Artifacts exactly, since Update looks it up there.
std::string platformKey() {
  return std::string(os::OperatingSystem()) + "-" + std::string(os::Architecture());
}

// Whether `host` (as a URL writes it) names a port; an IPv6 address keeps
// its colons inside brackets.
bool hostHasPort(std::string_view host) {
  // "h:443" and "[::1]:443" have a port, as no ] follows their last colon; in "[::1]" one does, so
  // that colon belongs to the address.
  const std::size_t colon = host.rfind(':');
  return colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos;
}

}  // namespace

Result<SelfUpdateResult> Client::Update(const Context& ctx, std::string_view current, Writer& out,
                                        Writer& errOut) const {
  const std::string origin = settings::kReleaseOrigin;
  const std::string running_query = "?version=" + urlQueryEscape(current);
  Result<std::string> payload =
      getBounded(ctx, origin + "/releases/latest.json" + running_query, kMaxManifestBytes);
  if (!payload) return Errorf("fetch release manifest: %w", payload.error());
  Result<std::string> signature =
      getBounded(ctx, origin + "/releases/latest.json.sig" + running_query, kMaxSignatureBytes);
  if (!signature) return Errorf("fetch release signature: %w", signature.error());
  // The signature covers the payload exactly as received, so it is checked on the raw bytes before
  // they are parsed.
  VORLAN_TRY(verifyManifestWithKey(PublicKey, *payload, *signature));
  VORLAN_TRY_ASSIGN(const Manifest manifest, ParseManifest(*payload));
  VORLAN_TRY(validateReleaseIdentity(current, manifest.Version));

  // A running version that is no release version (dev, a source revision)
  // is older than any release; a newer one is never replaced by an older.
  if (Result<int> order = CompareVersions(current, manifest.Version); order) {
    // Zero counts as current too, so a running version equal to the release is not downloaded
    // again.
    if (*order >= 0) {
      return SelfUpdateResult{std::string(kStatusCurrent), std::string(current), manifest.Version,
                              ""};
    }
  } else if (!IsUnknownVersion(order.error())) {
    return order.error();
  }

  const std::string platform = platformKey();
  const auto found = manifest.Artifacts.find(platform);
  if (found == manifest.Artifacts.end()) {
    return Errorf("release does not support platform %q", platform);
  }
  const Artifact& artifact = found->second;

  // An empty std::function throws when called, so an unset lookup is turned into an error first.
  Result<std::string> executable = ExecutablePath ? ExecutablePath() : unknownExecutable();
  if (!executable) return Errorf("locate current executable: %w", executable.error());
  Result<std::string> target = resolveExecutableTarget(*Files, *executable);
  if (!target) return Errorf("resolve current executable: %w", target.error());

  const std::string dir = paths::Dir(*target);
  // Downloads and helpers that killed runs left: one can be 1 GiB.
  if (const Result<std::vector<std::string>> names = Files->ReadDirNames(dir)) {
    removeAbandonedFiles(*Files, dir, *names, Now().Instant);
  }
  // The staged file lies in the target's own directory because a rename cannot cross file systems.
  Result<std::unique_ptr<os::File>> created = Files->CreateTemp(dir, kStagedPrefix);
  if (!created) return Errorf("create staged download: %w", created.error());
  const std::string staged_path = (*created)->Name();
  // Declared before the file, so that the file is closed before its name
  // goes: an open file cannot be deleted everywhere.
  os::ScopedRemoval removal(*Files, staged_path);
  const std::unique_ptr<os::File> staged = std::move(*created);
  if (Status restricted = staged->Chmod(kStagedMode); !restricted) {
    return Errorf("set staged download permissions: %w", restricted.error());
  }

  const std::string artifact_url =
      origin + "/downloads/" + artifact.File + "?version=" + urlQueryEscape(manifest.Version);
  {
    // Ctrl-C or a closed terminal during the download takes the file along.
    const os::RemovalOnInterrupt removalOnInterrupt(staged_path);
    VORLAN_TRY(download(ctx, artifact_url, *staged, artifact));
    // It is renamed over the executable later: on disk first, so that a
    // crash cannot leave an empty executable in its place.
    if (Status flushed = staged->Sync(); !flushed) {
      return Errorf("flush staged download: %w", flushed.error());
    }
    if (Status closed = staged->Close(); !closed) {
      return Errorf("close staged download: %w", closed.error());
    }
  }
  // Checked after the download, so without a replacer the finished file is deleted again on
  // return.
  if (!Handoff) return Error("self-update replacement is unavailable");

  ReplacementRequest request;
  request.TargetPath = *target;
  request.StagedPath = staged_path;
  request.RetryDuration = kDefaultRetryDuration;
  if (Status scheduled = Handoff->Schedule(ctx, request, out, errOut); !scheduled) {
    return Errorf("schedule replacement: %w", scheduled.error());
  }
  // The replacer has accepted the file and needs it after this call returns, so the scoped removal
  // must let go of it.
  removal.Release();
  return SelfUpdateResult{std::string(kStatusScheduled), std::string(current), manifest.Version,
                          staged_path};
}

// Built anew for each exchange because the redirect policy is bound to that exchange's own URL.
httpx::Client Client::exchangeClient(const httpx::URL& expected) const {
  return httpx::WithRedirectPolicy(httpx::withDefaultTimeout(HTTPClient, kReleaseTimeout),
                                   kReleaseTimeout, httpx::ExactURLPolicy(expected));
}

Client NewClient(std::optional<httpx::Client> httpClient, std::shared_ptr<const Replacer> replacer,
                 ExecutablePathLookup executablePath) {
  // A client that is passed in keeps its own settings, including its time limit.
  if (!httpClient) {
    httpClient.emplace();
    httpClient->Timeout = kReleaseTimeout;
  }
  Client client;
  client.HTTPClient = std::move(httpClient);
  client.Handoff = std::move(replacer);
  client.ExecutablePath = std::move(executablePath);
  client.PublicKey = manifestPublicKey();
  return client;
}

Result<std::string> hostExecutablePath() {
  std::string path = os::ExecutablePath();
  if (path.empty()) return unknownExecutable();
  return path;
}

bool sameReleaseEndpoint(const httpx::URL& actual, const httpx::URL& expected) {
  const Result<httpx::URL> origin = httpx::ParseURL(settings::kReleaseOrigin);
  // An origin that cannot be parsed, has no host or names a port matches no response at all.
  if (!origin || origin->Host.empty() || hostHasPort(origin->Host)) return false;
  // The origin has no port here, so an actual host with one differs as text, even with the default
  // :443. Scheme, path and query are compared case-sensitively, the host is not.
  return actual.Scheme == "https" && httpx::EqualFoldASCII(actual.Host, origin->Host) &&
         !actual.HasUserInfo() && actual.Fragment.empty() && actual.Path == expected.Path &&
         actual.RawQuery == expected.RawQuery;
}

// One pass over the input, so the % signs it adds are not escaped again: "1 %" becomes "1%20%25".
std::string urlQueryEscape(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '%': escaped += "%25"; break;
      case ' ': escaped += "%20"; break;
      case '?': escaped += "%3F"; break;
      case '&': escaped += "%26"; break;
      case '=': escaped += "%3D"; break;
      case '+': escaped += "%2B"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

Result<std::string> resolveExecutableTarget(const os::FileSystem& files, std::string_view target) {
  // Lstat looks at the link itself, so a dangling link does not count as absent here and goes on
  // to be resolved.
  if (Result<os::FileInfo> info = files.Lstat(target); !info) {
    if (Is(info.error(), ErrorCode::kNotFound)) return std::string(target);
    return info.error();
  }
  // Absolute, as ResolveLinks gives it.
  VORLAN_TRY_ASSIGN(std::string resolved, files.ResolveLinks(target));
  // Checks the resolved path, not the name given: a link to a directory must fail before anything
  // is staged.
  VORLAN_TRY_ASSIGN(const os::FileInfo info, files.Lstat(resolved));
  if (info.Type != os::FileType::kRegular) {
    return Error("executable symlink target is not a regular file");
  }
  return resolved;
}

}  // namespace vorlan::selfupdate
