#include "tools/sandbox/release_service.h"

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "selfupdate/manifest.h"
#include "tools/sandbox/sandbox_state.h"
#include "vorlan/build_settings.h"

namespace vorlan::sandbox {
namespace {

constexpr std::pair<std::string_view, ReleaseFailure> kFailures[] = {
    {"none", ReleaseFailure::kNone},   {"redirect", ReleaseFailure::kRedirect},
    {"short", ReleaseFailure::kShort}, {"long", ReleaseFailure::kLong},
    {"stall", ReleaseFailure::kStall},
};

// The file behind a path of the server, by its exact name only.
std::optional<std::string> fileOf(std::string_view path) {
  if (path == "/releases/latest.json") return "latest.json";
  if (path == "/releases/latest.json.sig") return "latest.json.sig";
  constexpr std::string_view kDownloads = "/downloads/";
  if (!path.starts_with(kDownloads)) return std::nullopt;
  const std::string_view name = path.substr(kDownloads.size());
  for (const selfupdate::ExpectedArtifact& row : selfupdate::expectedArtifacts) {
    if (row.File == name) return std::string(name);
  }
  return std::nullopt;
}

// Streams `file` in pieces, so that an artifact of any size is never held
// whole; `delta` (−1, 0 or 1) makes the body a byte short or long.
// How long a stalled body keeps the connection open at most.
constexpr auto kStallLimit = std::chrono::seconds(30);

bool serveStream(const std::string& file, long long delta, bool stall,
                 std::string_view content_type, httplib::Response& response) {
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary | std::ios::ate);
  if (!*stream) return false;
  const auto size = static_cast<long long>(stream->tellg());
  if (size < 0) return false;
  const auto length = static_cast<std::size_t>(std::max(0LL, size + delta));
  response.set_content_provider(
      length, std::string(content_type),
      [stream, size, stall](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
        if (static_cast<long long>(offset) >= size) return sink.write("\n", 1);
        if (stall && static_cast<long long>(offset) >= size / 2) {
          const auto end = std::chrono::steady_clock::now() + kStallLimit;
          while (sink.is_writable() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          return false;
        }
        wanted = stall ? std::min(wanted, static_cast<std::size_t>(size / 2) - offset) : wanted;
        std::array<char, 64 * 1024> chunk;
        const auto count = static_cast<std::streamsize>(
            std::min({wanted, chunk.size(), static_cast<std::size_t>(size) - offset}));
        stream->seekg(static_cast<std::streamoff>(offset));
        if (!stream->read(chunk.data(), count)) return false;
        return sink.write(chunk.data(), static_cast<std::size_t>(count));
      });
  return true;
}

}  // namespace

std::vector<std::string_view> ReleaseFailureNames() {
  std::vector<std::string_view> names;
  for (const auto& [name, failure] : kFailures) names.push_back(name);
  return names;
}

Result<ReleaseFailure> ParseReleaseFailure(std::string_view name) {
  for (const auto& [known, failure] : kFailures) {
    if (known == name) return failure;
  }
  return Errorf("--release-failure must be one of %s, not %q",
                text::Join(ReleaseFailureNames(), ", "), name);
}

void RegisterReleaseService(httplib::Server& routes, ReleaseService service) {
  Result<Endpoint> release = EndpointOf(settings::kReleaseOrigin);
  const std::string host = release ? release->Host : "";
  routes.Get(R"(/(releases|downloads)/[^/]+)",
             [service = std::move(service), host](const httplib::Request& request,
                                                  httplib::Response& response) {
               const std::optional<std::string> name = fileOf(request.path);
               if (!name || request.get_header_value("Host") != host) {
                 response.status = 404;
                 return;
               }
               if (service.Failure == ReleaseFailure::kRedirect) {
                 response.set_redirect("/moved" + request.path, 302);
                 return;
               }
               const bool artifact = request.path.starts_with("/downloads/");
               long long delta = 0;
               if (artifact && service.Failure == ReleaseFailure::kShort) delta = -1;
               if (artifact && service.Failure == ReleaseFailure::kLong) delta = 1;
               const std::string_view type =
                   *name == "latest.json" ? "application/json" : "application/octet-stream";
               const bool stall = artifact && service.Failure == ReleaseFailure::kStall;
               if (!serveStream(paths::Join(service.Dir, *name), delta, stall, type, response)) {
                 response.status = 404;
               }
             });
}

}  // namespace vorlan::sandbox
