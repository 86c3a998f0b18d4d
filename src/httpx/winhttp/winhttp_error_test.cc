/*
 * Pins the wording of the error reasons, since callers put them into messages as they are. One
 * test runs a table of codes and flags with fixed sentences; the other covers the two fallbacks
 * for codes without a sentence of their own.
 */
#include "httpx/winhttp/winhttp_error.h"

#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include "os/native_error.h"

namespace vorlan::httpx::winhttp {
namespace {

TEST(WinHttpErrorTextTest, CommonFailuresReadAsShortSentences) {
  // The secure-failure rows show how flags refine one code. Two flags together give the host name
  // sentence, as that check comes before the date. The channel-error flag names no certificate
  // problem, so it reads the same as no flags at all.
  struct Case {
    DWORD code;
    DWORD flags;
    const char* text;
  } cases[] = {
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, 0, "could not resolve the host name"},
      {ERROR_WINHTTP_CANNOT_CONNECT, 0, "could not connect to the server"},
      {ERROR_WINHTTP_TIMEOUT, 0, "the server did not answer in time"},
      {ERROR_WINHTTP_SECURE_INVALID_CA, 0, "certificate signed by unknown authority"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, 0, "certificate is not valid for the host name"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "certificate signed by unknown authority"},
      {ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID |
           WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "certificate is not valid for the host name"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "certificate has expired or is not yet valid"},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
       "TLS handshake failed"},
      {ERROR_WINHTTP_SECURE_FAILURE, 0, "TLS handshake failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(WinHttpErrorText(c.code, c.flags), c.text);
  }
}

TEST(WinHttpErrorTextTest, OtherWinHttpCodesGoByNumberAndSystemCodesBySentence) {
  // Leaves out the flags, which default to 0; neither fallback uses them.
  EXPECT_EQ(WinHttpErrorText(ERROR_WINHTTP_INVALID_URL), "WinHTTP error 12005");
  // The sentence is the system's own, which wine words differently.
  EXPECT_EQ(WinHttpErrorText(ERROR_INVALID_PARAMETER),
            os::NativeErrorOf(ERROR_INVALID_PARAMETER).Text);
}

}  // namespace
}  // namespace vorlan::httpx::winhttp
