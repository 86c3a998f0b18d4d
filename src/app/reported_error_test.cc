/*
 * Checks that the marker leaves the inner message, code and cause reachable, and that it also
 * works with no inner error at all.
 */
#include "app/reported_error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace vorlan::app {
namespace {

TEST(ReportedErrorTest, CarriesTheInnerMessageAndIsFoundThroughWrapping) {
  const Error inner = Error::WithCode(ErrorCode::kNotFound, "codex is missing");
  const Error reported = NewReportedError(inner);
  EXPECT_EQ(reported.Message(), "codex is missing");
  EXPECT_TRUE(IsReportedError(reported));
  EXPECT_TRUE(Is(reported, ErrorCode::kNotFound));
  ASSERT_NE(As<ReportedError>(reported), nullptr);
  ASSERT_TRUE(As<ReportedError>(reported)->Err.has_value());
  EXPECT_EQ(As<ReportedError>(reported)->Err->Message(), "codex is missing");

  // %w keeps the reported error as a cause, so the marker is still found beneath the new text. %v
  // copies only the message, so the marker is lost.
  const Error wrapped = Errorf("doctor: %w", reported);
  EXPECT_TRUE(IsReportedError(wrapped));
  EXPECT_FALSE(IsReportedError(Errorf("doctor: %v", reported)));
  EXPECT_FALSE(IsReportedError(inner));
}

TEST(ReportedErrorTest, WrappingNothingHasAnEmptyMessage) {
  const Error reported = NewReportedError(std::nullopt);
  EXPECT_EQ(reported.Message(), "");
  EXPECT_TRUE(IsReportedError(reported));
  EXPECT_EQ(reported.Cause(), nullptr);
}

}  // namespace
}  // namespace vorlan::app
