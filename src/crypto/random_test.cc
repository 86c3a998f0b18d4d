/*
 * Checks the random source by properties that random bytes lack only by a negligible chance: two
 * draws are non-zero and differ, and a large buffer has no zeroed stretch. The buffers start out
 * zeroed, so bytes that a fill skipped stay visible.
 */
#include "crypto/random.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::crypto {
namespace {

using test_support::IsOk;

bool AllZero(std::span<const char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

TEST(RandomTest, DrawsDistinctBuffers) {
  std::array<char, 16> first{};
  std::array<char, 16> second{};
  ASSERT_THAT(FillRandom(first), IsOk());
  ASSERT_THAT(FillRandom(second), IsOk());
  EXPECT_FALSE(AllZero(first));
  EXPECT_FALSE(AllZero(second));
  EXPECT_NE(first, second);
}

TEST(RandomTest, FillsTheWholeBuffer) {
  // Any 16 zero bytes in a row would be a 2^-128 chance; a fill that stops
  // short leaves them.
  std::vector<char> buffer(1 << 20, '\0');
  ASSERT_THAT(FillRandom(buffer), IsOk());
  for (std::size_t i = 0; i < buffer.size(); i += 16) {
    ASSERT_FALSE(AllZero(std::span(buffer).subspan(i, 16))) << "zero bytes at " << i;
  }
  // An empty span leaves nothing to fill, which must count as success.
  EXPECT_THAT(FillRandom(std::span<char>()), IsOk());
}

}  // namespace
}  // namespace vorlan::crypto
