#include "tools/sandbox/request_log.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/paths.h"
#include "os/file_system.h"
#include "tools/sandbox/sandbox_state.h"

namespace vorlan::sandbox {

std::ostream& operator<<(std::ostream& out, const RecordedRequest& request) {
  out << request.Method << " " << request.Path << (request.KeyMatched ? " with" : " without")
      << " the key";
  if (!request.Model.empty()) out << ", model " << request.Model;
  return out;
}

Result<std::unique_ptr<RequestLog>> RequestLog::Create(std::string dir) {
  std::unique_ptr<RequestLog> log(new RequestLog(std::move(dir)));
  VORLAN_TRY(WriteStateFile(log->dir_, kRequestLogFile, ""));
  return log;
}

Status RequestLog::Record(RecordedRequest request) {
  nlohmann::json line = {{"method", std::move(request.Method)},
                         {"path", std::move(request.Path)},
                         {"key_matched", request.KeyMatched}};
  if (!request.Model.empty()) line["model"] = std::move(request.Model);
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_ += line.dump() + "\n";
  return WriteStateFile(dir_, kRequestLogFile, lines_);
}

Result<std::vector<RecordedRequest>> ReadRequestLog(const std::string& dir) {
  const std::string path = paths::Join(dir, kRequestLogFile);
  VORLAN_TRY_ASSIGN(const std::string content, os::ReadFile(os::HostFileSystem(), path));
  std::vector<RecordedRequest> requests;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t end = content.find('\n', at);
    if (end == std::string::npos) return Errorf("%s ends inside a line", path);
    const nlohmann::json line = nlohmann::json::parse(content.substr(at, end - at), nullptr, false);
    at = end + 1;
    const auto text = [&line](const char* name) {
      return line.is_object() && line.contains(name) && line[name].is_string();
    };
    if (!text("method") || !text("path") || !line.contains("key_matched") ||
        !line["key_matched"].is_boolean() || (line.contains("model") && !text("model"))) {
      return Errorf("%s holds a line that is not a recorded request", path);
    }
    requests.push_back({line["method"].get<std::string>(), line["path"].get<std::string>(),
                        line["key_matched"].get<bool>(), line.value("model", "")});
  }
  return requests;
}

}  // namespace vorlan::sandbox
