/*
 * Checks how errno values become error texts and codes, and how a failed call's message is put
 * together.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include "os/native_error.h"

namespace vorlan::os {
namespace {

TEST(NativeErrorTest, HostNumbersGiveLowerCaseTextAndTheProgramsCodes) {
  struct Case {
    int value;
    const char* text;
    ErrorCode code;
  };
  // EIO and ENOTDIR have no code of their own: they give kNone but keep their text.
  const Case cases[] = {
      {ENOENT, "no such file or directory", ErrorCode::kNotFound},
      {EEXIST, "file exists", ErrorCode::kExists},
      {EIO, "input/output error", ErrorCode::kNone},
      {ENOTDIR, "not a directory", ErrorCode::kNone},
  };
  for (const Case& c : cases) {
    const NativeError native = NativeErrorOf(c.value);
    EXPECT_EQ(native.Value, c.value);
    EXPECT_EQ(native.Text, c.text);
    EXPECT_EQ(native.Code, c.code) << c.text;
  }
  // Set directly before the call, as anything in between could change errno.
  errno = EEXIST;
  EXPECT_EQ(LastNativeError().Text, "file exists");
}

TEST(NativeErrorTest, SystemErrorNamesTheCallAndItsPathsAndKeepsTheCode) {
  // The path appears as it is, without quotes even around a space.
  const Error one = SystemError("open", "/a b", NativeErrorOf(ENOENT));
  EXPECT_EQ(one.Message(), "open /a b: no such file or directory");
  EXPECT_TRUE(Is(one, ErrorCode::kNotFound));

  const Error two = SystemError("rename", "/a", "/b", NativeErrorOf(EEXIST));
  EXPECT_EQ(two.Message(), "rename /a /b: file exists");
  EXPECT_TRUE(Is(two, ErrorCode::kExists));
}

}  // namespace
}  // namespace vorlan::os
