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
    EXPECT_EQ(native.Value, c.value);
    EXPECT_FALSE(native.Text.empty());
    EXPECT_EQ(native.Text.find_first_of("\r\n"), std::string::npos) << native.Text;
    EXPECT_NE(native.Text.back(), ' ') << native.Text;
    EXPECT_EQ(native.Code, c.code) << native.Text;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  EXPECT_EQ(LastNativeError().Code, ErrorCode::kExists);
}

}  // namespace
}  // namespace vorlan::os
