#include "tools/sandbox/git_service.h"

#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "vorlan/build_settings.h"

namespace vorlan::sandbox {
namespace {

constexpr std::string_view kManifestPath = "/.agents/plugins/marketplace.json";
constexpr std::size_t kClientLimit = 8 << 20;

constexpr std::pair<std::string_view, GitFailure> kFailures[] = {
    {"none", GitFailure::kNone},
    {"no-query", GitFailure::kNoQuery},
    {"other-path", GitFailure::kOtherPath},
    {"other-host", GitFailure::kOtherHost},
    {"status", GitFailure::kStatus},
    {"oversize", GitFailure::kOversize},
    {"invalid", GitFailure::kInvalid},
};

// Where the Git host sends a request for `target`.
std::string handOver(const GitService& service, const std::string& target) {
  const std::string raw = std::string("https://") + settings::kRawContentHost;
  switch (service.Failure) {
    case GitFailure::kNoQuery: return raw + target;
    case GitFailure::kOtherPath:
      return raw + "/vorlan/plugins/raw/other" + std::string(kManifestPath) + "?token=sandbox";
    case GitFailure::kOtherHost: return "https://mirror.invalid" + target + "?token=sandbox";
    default: return raw + target + "?token=sandbox";
  }
}

void serveFile(const GitService& service, httplib::Response& response) {
  switch (service.Failure) {
    case GitFailure::kStatus: response.status = 500; return;
    case GitFailure::kOversize: {
      std::string body = service.Manifest;
      if (body.size() <= kClientLimit) body.append(kClientLimit + 1 - body.size(), ' ');
      response.set_content(body, "text/plain; charset=utf-8");
      return;
    }
    case GitFailure::kInvalid:
      response.set_content("<html>not a manifest</html>", "text/html");
      return;
    default: response.set_content(service.Manifest, "text/plain; charset=utf-8");
  }
}

}  // namespace

std::vector<std::string_view> GitFailureNames() {
  std::vector<std::string_view> names;
  for (const auto& [name, failure] : kFailures) names.push_back(name);
  return names;
}

Result<GitFailure> ParseGitFailure(std::string_view name) {
  for (const auto& [known, failure] : kFailures) {
    if (known == name) return failure;
  }
  return Errorf("--plugins-failure must be one of %s, not %q", text::Join(GitFailureNames(), ", "),
                name);
}

std::string DefaultMirrorManifest() {
  return R"({
  "name": "openai-curated",
  "interface": {"displayName": "OpenAI Curated"},
  "plugins": [
    {"name": "superpowers", "source": "./plugins/superpowers", "description": "Skills for coding agents", "category": "Coding"},
    {"name": "github", "source": {"source": "local", "path": "./plugins/github"}, "description": "Work with GitHub"}
  ]
})";
}

void RegisterGitService(httplib::Server& routes, GitService service) {
  routes.Get(
      R"(/vorlan/plugins/raw/.+/\.agents/plugins/marketplace\.json)",
      [service = std::move(service)](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        if (host == settings::kGitHost) {
          // As sent, so that an escaped ref stays one segment.
          const std::string target = request.target.substr(0, request.target.find('?'));
          response.set_redirect(handOver(service, target));
        } else if (host == settings::kRawContentHost && !request.params.empty()) {
          serveFile(service, response);
        } else {
          response.status = 404;
        }
      });
}

}  // namespace vorlan::sandbox
