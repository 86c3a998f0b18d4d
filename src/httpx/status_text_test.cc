/*
 * Checks that StatusLine prefers the reason it is given, falls back to the standard text, and
 * leaves the bare code when there is neither.
 */
#include "httpx/status_text.h"

#include <gtest/gtest.h>

namespace vorlan::httpx {
namespace {

TEST(StatusLineTest, TheReasonSentOrTheStandardText) {
  EXPECT_EQ(StatusLine(401, "Key Revoked"), "401 Key Revoked");
  EXPECT_EQ(StatusLine(401, ""), "401 Unauthorized");
  EXPECT_EQ(StatusLine(418, ""), "418 I'm a teapot");
  EXPECT_EQ(StatusLine(599, ""), "599");
}

}  // namespace
}  // namespace vorlan::httpx
