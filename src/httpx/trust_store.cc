/*
 * Picks the CA bundle to use: the file named by the caller's setting first, then the first usable
 * candidate.
 */
#include "httpx/trust_store.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vorlan::httpx {
namespace {

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  // With an error_code, a path that is missing or cannot be examined gives false instead of an
  // exception.
  return std::filesystem::is_regular_file(path, error);
}

bool IsNonEmptyRegularFile(const std::filesystem::path& path) {
  if (!IsRegularFile(path)) return false;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

}  // namespace

std::string FindTrustBundle(const char* ssl_cert_file,
                            std::span<const std::string_view> candidates) {
  // An empty file is accepted here, but not among the candidates.
  if (ssl_cert_file != nullptr && *ssl_cert_file != '\0' && IsRegularFile(ssl_cert_file)) {
    return ssl_cert_file;
  }
  for (const std::string_view candidate : candidates) {
    if (IsNonEmptyRegularFile(candidate)) return std::string(candidate);
  }
  return "";
}

}  // namespace vorlan::httpx
