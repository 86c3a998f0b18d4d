#include "tools/sandbox/port_sharing.h"

#include <sys/socket.h>

namespace vorlan::sandbox {

void RefuseSharedPorts(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    // Still allows a restart while old connections linger in TIME_WAIT.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

}  // namespace vorlan::sandbox
