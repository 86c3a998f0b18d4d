/*
 * Chooses the API key from the flag or the environment and checks the form of a key. The steps are
 * separate: ResolveAPIKey looks only for emptiness, so what it returns may still fail
 * ValidateAPIKey.
 */
#include "app/api_key.h"

#include "base/text.h"

namespace vorlan::app {

const char* KeySourceName(KeySource source) {
  switch (source) {
    case KeySource::kFlag: return "flag";
    case KeySource::kEnvironment: return "environment";
    case KeySource::kInteractive: return "interactive";
  }
  return "interactive";
}

Status ValidateAPIKey(std::string_view value) {
  if (value.empty()) return Error("API key is empty");
  // Tested before control characters, so a trailing newline is reported as whitespace.
  if (text::TrimSpace(value) != value) return Error("API key has leading or trailing whitespace");
  if (text::ContainsControl(value)) return Error("API key contains a control character");
  return Ok();
}

ResolvedKey ResolveAPIKey(const std::string& flag_value, const std::string& env_value) {
  if (!flag_value.empty()) return {flag_value, KeySource::kFlag};
  if (!env_value.empty()) return {env_value, KeySource::kEnvironment};
  return {"", KeySource::kInteractive};
}

}  // namespace vorlan::app
