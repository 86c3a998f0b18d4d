#include "tests/support/absolute_form.h"

#include <string>

namespace vorlan::test_support {
namespace {

// "https://host/path?query" without its scheme and host; any other text
// as it is.
std::string originForm(const std::string& text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos || text.starts_with('/')) return text;
  const std::size_t path_start = text.find('/', scheme_end + 3);
  return path_start == std::string::npos ? "/" : text.substr(path_start);
}

}  // namespace

void AcceptAbsoluteForm(httplib::Server& server) {
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    // httplib hands the pre-routing step a request it made itself and
    // routes on afterwards, so the path, and the target that handlers
    // read the query from, can be put right in place.
    auto& made = const_cast<httplib::Request&>(request);
    made.path = originForm(made.path);
    made.target = originForm(made.target);
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace vorlan::test_support
