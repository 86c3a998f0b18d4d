/*
 * Pins the digests to known values and shows that the way input is cut into chunks does not change
 * them. One-shot sums are compared first, then the streaming object is fed odd sizes, every
 * two-way split and empty pieces. The last test covers the order of calls: Create, Update, one
 * Finish, and errors from then on.
 */
#include "crypto/sha256.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "tests/support/matchers.h"

namespace vorlan::crypto {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;
using test_support::IsOk;

// 56 letters: with the padding's one marker byte and eight length bytes that makes 65, so the hash
// has to run over a second 64-byte block.
constexpr std::string_view kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr std::string_view kTwoBlocksDigest =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";

// The digest as lower-case hexadecimal, or the error's text.
std::string HexOf(const Result<std::string>& digest) {
  // A failed digest turns into readable text, so that the comparison itself fails and shows the
  // reason.
  return digest ? EncodeHex(*digest) : "error: " + digest.error().Message();
}

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string_view bytes;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {kTwoBlocks, kTwoBlocksDigest},
  };
  for (const Case& c : cases) {
    const Result<std::string> digest = Sha256Sum(c.bytes);
    ASSERT_THAT(digest, IsOk());
    EXPECT_EQ(digest->size(), kSha256Size);
    EXPECT_EQ(HexOf(digest), c.want) << c.bytes;
  }
}

TEST(Sha256Test, MillionLettersStreamedInOddChunks) {
  const std::string letters(1'000'000, 'a');
  Result<Sha256> digest = Sha256::Create();
  ASSERT_THAT(digest, IsOk());
  // Sizes that straddle the 64-byte block in every way, empty ones included.
  const std::size_t sizes[] = {1, 0, 7, 63, 64, 65, 127, 1000, 4093};
  std::size_t offset = 0;
  for (std::size_t i = 0; offset < letters.size(); ++i) {
    // The sizes add up to 5420 a round. After 184 rounds and eight more chunks 1393 letters are
    // left, and the minimum cuts the 4093 down to that.
    const std::size_t size = std::min(sizes[i % std::size(sizes)], letters.size() - offset);
    ASSERT_THAT(digest->Update(std::string_view(letters).substr(offset, size)), IsOk());
    offset += size;
  }
  EXPECT_EQ(HexOf(std::move(*digest).Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, EverySplitGivesTheSameDigest) {
  // The bound is inclusive: at 0 the first piece is empty, at 56 the last one is.
  for (std::size_t cut = 0; cut <= kTwoBlocks.size(); ++cut) {
    Result<Sha256> digest = Sha256::Create();
    ASSERT_THAT(digest, IsOk());
    ASSERT_THAT(digest->Update(kTwoBlocks.substr(0, cut)), IsOk());
    ASSERT_THAT(digest->Update(std::string_view()), IsOk());
    ASSERT_THAT(digest->Update(kTwoBlocks.substr(cut)), IsOk());
    EXPECT_EQ(HexOf(std::move(*digest).Finish()), kTwoBlocksDigest) << cut;
  }
}

TEST(Sha256Test, SpentDigestRefusesMoreWork) {
  Result<Sha256> digest = Sha256::Create();
  ASSERT_THAT(digest, IsOk());
  ASSERT_THAT(digest->Update("abc"), IsOk());
  // Moving hands the running hash over, \"abc\" included; `moved` is the object that gets finished
  // and then tried again.
  Sha256 moved = std::move(*digest);
  EXPECT_EQ(HexOf(std::move(moved).Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THAT(moved.Update("abc"), ErrorIs("sha256: digest already finished"));
  EXPECT_THAT(std::move(moved).Finish(), ErrorIs("sha256: digest already finished"));
}

}  // namespace
}  // namespace vorlan::crypto
