#include "tests/support/absolute_form.h"

#include <string>
#include <string_view>

namespace vorlan::testing {

void AcceptAbsoluteForm(httplib::Server& server) {
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    const std::string_view path = request.path;
    const std::size_t scheme_end = path.find("://");
    if (scheme_end != std::string_view::npos && !path.starts_with('/')) {
      const std::size_t path_start = path.find('/', scheme_end + 3);
      // httplib hands the pre-routing step a request it made itself and
      // routes on afterwards, so the path can be put right in place.
      const_cast<httplib::Request&>(request).path =
          path_start == std::string_view::npos ? "/" : std::string(path.substr(path_start));
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace vorlan::testing
