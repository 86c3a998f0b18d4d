/*
 * Runs Win32 error numbers through NativeErrorOf and checks number, message and code, then reads
 * one back as the thread's last error.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "os/native_error.h"

namespace vorlan::os {
namespace {

TEST(NativeErrorTest, HostNumbersGiveTheSystemsSentenceOnOneLineAndTheProgramsCodes) {
  struct Case {
    DWORD value;
    ErrorCode code;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorCode::kNotFound}, {ERROR_PATH_NOT_FOUND, ErrorCode::kNotFound},
      {ERROR_FILE_EXISTS, ErrorCode::kExists},      {ERROR_ALREADY_EXISTS, ErrorCode::kExists},
      {ERROR_ACCESS_DENIED, ErrorCode::kNone},
  };
  for (const Case& c : cases) {
    const NativeError native = NativeErrorOf(c.value);
    EXPECT_EQ(native.value, c.value);
    // The wording varies with the system's language, so only its shape is checked.
    EXPECT_FALSE(native.text.empty());
    EXPECT_EQ(native.text.find_first_of("\r\n"), std::string::npos) << native.text;
    EXPECT_NE(native.text.back(), ' ') << native.text;
    EXPECT_EQ(native.code, c.code) << native.text;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  // Follows SetLastError directly, as an API call in between could replace the value.
  EXPECT_EQ(LastNativeError().code, ErrorCode::kExists);
}

}  // namespace
}  // namespace vorlan::os
