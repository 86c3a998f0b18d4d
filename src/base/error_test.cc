/*
 * Checks message formatting, cause chains and the early-return macro together, since Errorf builds
 * the errors that Is and As then search.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace vorlan {
namespace {

struct Payload {
  int value;
};

TEST(ErrorfTest, FormatsEveryPlaceholder) {
  const Error inner("inner failure");
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {Sprintf("%s|%q|%d|%t|%v|%%", "a b", "say \"hi\"\n", -42, true, inner),
       "a b|\"say \\\"hi\\\"\\n\"|-42|true|inner failure|%"},
      {Sprintf("%d of %d", std::size_t{3}, 7), "3 of 7"},
      {Sprintf("missing %s"), "missing %!s(BAD)"},
      {Sprintf("wrong %d", "text"), "wrong %!d(BAD)"},
      {Sprintf("trailing %"), "trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want);
}

TEST(ErrorfTest, WrapKeepsTheFirstCauseOnly) {
  const Error first = Error::WithCode(ErrorCode::kNotFound, "open x: no such file or directory");
  const Error second = Error::WithPayload(Payload{7}, "second");
  // Only the %w argument joins the chain; `second` goes in through %v as text, so its payload
  // cannot be found from `wrapped`.
  const Error wrapped = Errorf("step: %w; then: %v", first, second);
  EXPECT_EQ(wrapped.Message(), "step: open x: no such file or directory; then: second");
  EXPECT_TRUE(Is(wrapped, ErrorCode::kNotFound));
  EXPECT_EQ(As<Payload>(wrapped), nullptr);

  // Two levels of wrapping, so As must pass two nodes without a payload before it reaches the 7.
  const Error outer = Errorf("outer: %w", Errorf("middle: %w", second));
  ASSERT_NE(As<Payload>(outer), nullptr);
  EXPECT_EQ(As<Payload>(outer)->value, 7);
  EXPECT_FALSE(Is(outer, ErrorCode::kNotFound));
}

Result<int> Half(int value) {
  if (value % 2 != 0) return Errorf("%d is odd", value);
  return value / 2;
}

Result<int> Quarter(int value) {
  VORLAN_TRY_ASSIGN(const int half, Half(value));
  // The macro names its temporary after the line number, so two uses in one scope must stay on
  // separate lines.
  VORLAN_TRY_ASSIGN(const int quarter, Half(half));
  return quarter;
}

TEST(ResultTest, TryAssignReturnsTheFirstError) {
  EXPECT_EQ(Quarter(8).value(), 2);
  ASSERT_FALSE(Quarter(6).has_value());
  // Half(6) gives 3, and the second step fails on that 3.
  EXPECT_EQ(Quarter(6).error().Message(), "3 is odd");
}

}  // namespace
}  // namespace vorlan
