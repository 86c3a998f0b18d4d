// The update client: brings the running executable up to the newest signed
// release by downloading it into a staged file beside the executable and
// handing that file to the replacer. It never replaces the executable
// itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "httpx/client.h"
#include "httpx/url.h"
#include "os/file_system.h"
#include "selfupdate/release/manifest.h"
#include "selfupdate/replacement/handoff.h"

namespace vorlan::selfupdate {

using SelfUpdateStatus = std::string;
inline constexpr std::string_view kStatusCurrent = "current";
inline constexpr std::string_view kStatusScheduled = "scheduled";

struct SelfUpdateResult {
  SelfUpdateStatus Status;
  std::string CurrentVersion;  // the running version as passed in
  std::string TargetVersion;   // the release version of the manifest
  std::string Path;            // the staged download when scheduled

  bool operator==(const SelfUpdateResult&) const = default;
};

// What the update workflow calls to replace the running executable.
class SelfUpdater {
 public:
  virtual ~SelfUpdater() = default;
  // `current` is the running version; `out` and `errOut` are handed on to
  // the helper that performs the swap.
  virtual Result<SelfUpdateResult> Update(const Context& ctx, std::string_view current, Writer& out,
                                          Writer& errOut) const = 0;
};

// The time limit of an exchange whose client sets none.
inline constexpr std::chrono::minutes kReleaseTimeout{5};
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxSignatureBytes = 16 << 10;

using ExecutablePathLookup = std::function<Result<std::string>()>;

class Client final : public SelfUpdater {
 public:
  std::optional<httpx::Client> HTTPClient;  // sends every request
  std::shared_ptr<const Replacer> Handoff;  // receives the staged file; may be absent
  ExecutablePathLookup ExecutablePath;      // the running executable
  // The raw Ed25519 key manifests must be signed with.
  std::string PublicKey;
  const os::FileSystem* Files = &os::HostFileSystem();

  Result<SelfUpdateResult> Update(const Context& ctx, std::string_view current, Writer& out,
                                  Writer& errOut) const override;

  // The body of a release server answer, refused past `limit` bytes.
  Result<std::string> getBounded(const Context& ctx, std::string_view url, std::size_t limit) const;
  // Streams the artifact at `url` into `dst`, hashing it on the way, and
  // checks its size and digest against `artifact`.
  Status download(const Context& ctx, std::string_view url, os::File& dst,
                  const Artifact& artifact) const;

 private:
  httpx::Client exchangeClient(const httpx::URL& expected) const;
};

// A client over `httpClient`, or over a new one with kReleaseTimeout, that
// trusts the release key built into this executable.
Client NewClient(std::optional<httpx::Client> httpClient, std::shared_ptr<const Replacer> replacer,
                 ExecutablePathLookup executablePath);

// The path of the running executable as the host tells it; an error where
// the host cannot tell.
Result<std::string> hostExecutablePath();

// Whether a response at `actual` comes from the release server's endpoint
// `expected`: https, the release host without a port, no user or fragment,
// and the very path and query.
bool sameReleaseEndpoint(const httpx::URL& actual, const httpx::URL& expected);

// Escapes only the bytes that would end or change a query value.
std::string urlQueryEscape(std::string_view value);

// The file an executable at `target` really is, links resolved, so that a
// link's final target is what gets replaced; `target` itself when absent.
Result<std::string> resolveExecutableTarget(const os::FileSystem& files, std::string_view target);

}  // namespace vorlan::selfupdate
