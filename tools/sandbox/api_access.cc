#include "tools/sandbox/api_access.h"

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

namespace vorlan::sandbox {

bool APIAccess::Admit(const httplib::Request& request, httplib::Response& response,
                      std::string model) const {
  const bool matched = request.get_header_value("Authorization") == "Bearer " + Key;
  if (Log != nullptr) {
    if (Status recorded = Log->Record({request.method, request.path, matched, std::move(model)});
        !recorded) {
      std::fprintf(stderr, "vorlan-sandbox: record request: %s\n",
                   recorded.error().Message().c_str());
      SetAPIError(response, 500, "The sandbox could not record the request.", "server_error");
      return false;
    }
  }
  // Never echoes what was sent: the header holds a key.
  if (!matched) SetAPIError(response, 401, "Incorrect API key provided.", "invalid_api_key");
  return matched;
}

void SetAPIError(httplib::Response& response, int status, const std::string& message,
                 const std::string& code) {
  response.status = status;
  response.set_content(
      nlohmann::json{{"error",
                      {{"message", message},
                       {"type", status >= 500 ? "server_error" : "invalid_request_error"},
                       {"code", code}}}}
          .dump(),
      "application/json");
}

void RegisterUnknownAPIPaths(httplib::Server& routes, APIAccess access) {
  const auto unknown = [access = std::move(access)](const httplib::Request& request,
                                                    httplib::Response& response) {
    if (access.Admit(request, response)) {
      SetAPIError(response, 404, "The sandbox does not serve this path.", "not_found");
    }
  };
  const char* const pattern = "/v1/.*";
  routes.Get(pattern, unknown);
  routes.Post(pattern, unknown);
  routes.Put(pattern, unknown);
  routes.Patch(pattern, unknown);
  routes.Delete(pattern, unknown);
}

}  // namespace vorlan::sandbox
