/*
 * Checks that UTF-8 text survives the trip to UTF-16 and back, and that malformed input on either
 * side becomes U+FFFD.
 */
#include "os/windows/wide.h"

#include <gtest/gtest.h>

namespace vorlan::os::windows {
namespace {

TEST(WideTest, RoundTripsUtf8AndRepairsWhatIsNotText) {
  for (const std::string text : {"", "plain", "中文 é ✓", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(Narrow(Widen(text)), text);
  }
  // The literal is split because `\xFFb` would be read as one longer hex escape.
  EXPECT_EQ(Widen("a\xFF"
                  "b"),
            L"a\uFFFDb");
  EXPECT_EQ(Narrow(std::wstring(L"x") + wchar_t(0xD800) + L"y"), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace vorlan::os::windows
