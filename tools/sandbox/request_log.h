// What the sandbox's Mirap API was asked, kept in its state directory so
// that a test can tell which requests reached it and with which key.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorlan::sandbox {

inline constexpr std::string_view kRequestLogFile = "requests.jsonl";

// One request as recorded: never the key itself, only whether it was the
// accepted one.
struct RecordedRequest {
  std::string Method;
  std::string Path;  // without the query
  bool KeyMatched = false;
  std::string Model;  // empty when the request named none

  friend bool operator==(const RecordedRequest&, const RecordedRequest&) = default;
  // "POST /v1/responses with the key, model gpt-6", for test failures.
  friend std::ostream& operator<<(std::ostream& out, const RecordedRequest& request);
};

// Keeps `dir`/requests.jsonl, one JSON object a line, rewritten atomically
// with each request, so that a reader never sees half a line. Safe to call
// from the server's threads.
class RequestLog {
 public:
  // Starts an empty log.
  static Result<std::unique_ptr<RequestLog>> Create(std::string dir);

  Status Record(RecordedRequest request);

 private:
  explicit RequestLog(std::string dir) : dir_(std::move(dir)) {}

  std::string dir_;
  std::mutex mutex_;
  std::string lines_;
};

// The requests recorded in `dir`, oldest first.
Result<std::vector<RecordedRequest>> ReadRequestLog(const std::string& dir);

}  // namespace vorlan::sandbox
