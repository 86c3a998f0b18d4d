// Request lines that name the whole URL ("GET https://host/path HTTP/1.1").
// Wine's WinHTTP sends that form even inside a CONNECT tunnel, where
// Windows sends the path alone; servers must accept both (RFC 9112
// section 3.2.2), and httplib routes on the line as written.
#pragma once

#include <httplib.h>

namespace vorlan::test_support {

// Makes `server` route a request named by its whole URL by its path, as
// if the path alone had been sent. Takes the server's pre-routing step.
void AcceptAbsoluteForm(httplib::Server& server);

}  // namespace vorlan::test_support
