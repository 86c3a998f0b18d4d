/*
 * Maps a WinHTTP error code, with the flags of a secure failure, to a short reason.
 * WinHttpErrorText tries its fixed sentences first, and for the two general certificate and TLS
 * codes asks certificateProblem for a closer reason. What is left goes by number if it lies in
 * WinHTTP's own range, and otherwise by the system's text.
 */
#include "httpx/winhttp/winhttp_error.h"

#include <windows.h>
#include <winhttp.h>

#include "base/format.h"
#include "os/native_error.h"

namespace vorlan::httpx::winhttp {
namespace {

// The certificate check that failed, from the secure-failure flags.
const char* certificateProblem(std::uint32_t flags) {
  // Several flags can be set at once and the first match wins, so the order of these checks
  // decides which problem is reported. With both a wrong name and a wrong date, the name is
  // reported.
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
    return "certificate signed by unknown authority";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    return "certificate is not valid for the host name";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    return "certificate has expired or is not yet valid";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) return "certificate has been revoked";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) {
    return "certificate revocation could not be checked";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE) {
    return "certificate is not meant for a server";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) return "certificate is invalid";
  // No flag known here was set; the caller then falls back on the error code alone.
  return nullptr;
}

}  // namespace

std::string WinHttpErrorText(std::uint32_t code, std::uint32_t secure_flags) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "could not resolve the host name";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
    case ERROR_WINHTTP_TIMEOUT: return "the server did not answer in time";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server sent an invalid response";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "certificate signed by unknown authority";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "certificate is not valid for the host name";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "certificate has been revoked";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      // Only these two codes look at the flags, as the other certificate codes already name the
      // check that failed. ERROR_WINHTTP_SECURE_FAILURE without a known flag reads as a failed
      // handshake.
      if (const char* problem = certificateProblem(secure_flags)) return problem;
      return code == ERROR_WINHTTP_SECURE_FAILURE ? "TLS handshake failed"
                                                  : "certificate is invalid";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "TLS handshake failed";
    default: break;
  }
  // Wine's WinHTTP has no message table, so its own codes go by number;
  // the system's codes by the system's sentence.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    // Both ends of the range count as WinHTTP's, so ERROR_WINHTTP_INVALID_URL gives "WinHTTP error
    // 12005".
    return Sprintf("WinHTTP error %d", code);
  }
  return os::NativeErrorOf(code).Text;
}

}  // namespace vorlan::httpx::winhttp
