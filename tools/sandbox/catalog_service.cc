#include "tools/sandbox/catalog_service.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace vorlan::sandbox {
namespace {

constexpr const char* kJSON = "application/json";

std::string ModelList(const std::vector<std::string>& models) {
  nlohmann::json data = nlohmann::json::array();
  for (const std::string& id : models) {
    data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "mirap"}});
  }
  return nlohmann::json{{"object", "list"}, {"data", std::move(data)}}.dump();
}

// Never echoes what was sent: the header holds a key.
std::string Unauthorized() {
  return nlohmann::json{{"error",
                         {{"message", "Incorrect API key provided."},
                          {"type", "invalid_request_error"},
                          {"code", "invalid_api_key"}}}}
      .dump();
}

}  // namespace

void RegisterCatalogService(httplib::Server& routes, CatalogService service) {
  routes.Get("/v1/models", [service = std::move(service)](const httplib::Request& request,
                                                          httplib::Response& response) {
    if (request.get_header_value("Authorization") != "Bearer " + service.Key) {
      response.status = 401;
      response.set_content(Unauthorized(), kJSON);
      return;
    }
    response.set_content(ModelList(service.Models), kJSON);
  });
}

}  // namespace vorlan::sandbox
