// How the sandbox's listening socket is set up.
#pragma once

#include <httplib.h>

namespace vorlan::sandbox {

// httplib's default SO_REUSEPORT lets a second server bind a port that one
// already listens on, and the kernel then splits the connections between
// them; a sandbox asked for a taken port must fail instead.
void RefuseSharedPorts(httplib::Server& server);

}  // namespace vorlan::sandbox
