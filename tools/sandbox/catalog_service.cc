#include "tools/sandbox/catalog_service.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace vorlan::sandbox {
namespace {

// What the Codex CLI needs to know of a model: without it, it warns that
// the metadata is missing and falls back to guesses.
nlohmann::json CodexMetadata(const std::string& id, int priority) {
  return {{"slug", id},
          {"display_name", id},
          {"description", "Served by the Mirap sandbox."},
          {"base_instructions", "You are Codex, a coding agent in the user's terminal."},
          {"default_reasoning_level", "medium"},
          {"supported_reasoning_levels",
           {{{"effort", "medium"}, {"description", "Balances speed and reasoning depth"}}}},
          {"shell_type", "unified_exec"},
          {"visibility", "list"},
          {"supported_in_api", true},
          {"priority", priority},
          {"support_verbosity", false},
          {"truncation_policy", {{"mode", "tokens"}, {"limit", 10000}}},
          {"experimental_supported_tools", nlohmann::json::array()},
          {"context_window", 272000}};
}

std::string ModelList(const std::vector<std::string>& models) {
  nlohmann::json data = nlohmann::json::array();
  nlohmann::json metadata = nlohmann::json::array();
  for (const std::string& id : models) {
    data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "mirap"}});
    metadata.push_back(CodexMetadata(id, static_cast<int>(metadata.size()) + 1));
  }
  return nlohmann::json{
      {"object", "list"}, {"data", std::move(data)}, {"models", std::move(metadata)}}
      .dump();
}

}  // namespace

void RegisterCatalogService(httplib::Server& routes, CatalogService service) {
  routes.Get("/v1/models", [service = std::move(service)](const httplib::Request& request,
                                                          httplib::Response& response) {
    if (!service.Access.Admit(request, response)) return;
    response.set_content(ModelList(service.Models), "application/json");
  });
}

}  // namespace vorlan::sandbox
