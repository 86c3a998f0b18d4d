// The Mirap API's key check, shared by its endpoints in the sandbox: each
// request is recorded, and only the one accepted key gets through.
#pragma once

#include <memory>
#include <string>

#include <httplib.h>

#include "tools/sandbox/request_log.h"

namespace vorlan::sandbox {

struct APIAccess {
  std::string Key;                            // accepted as "Authorization: Bearer KEY"
  std::shared_ptr<RequestLog> Log = nullptr;  // null: nothing is recorded

  // Records the request (with the model it names, if any); answers 401
  // and returns false unless it carries the key, 500 when it cannot be
  // recorded.
  bool Admit(const httplib::Request& request, httplib::Response& response,
             std::string model = "") const;
};

// An OpenAI-style error answer.
void SetAPIError(httplib::Response& response, int status, const std::string& message,
                 const std::string& code);

// Any other path under /v1/ on any method: recorded, then 404, so that a
// test sees every request the API was sent. Register after the endpoints.
void RegisterUnknownAPIPaths(httplib::Server& routes, APIAccess access);

}  // namespace vorlan::sandbox
