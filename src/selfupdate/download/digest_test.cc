#include "selfupdate/download/digest.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "crypto/sha256.h"
#include "tests/support/matchers.h"

namespace vorlan::selfupdate {
namespace {

using test_support::IsOk;

// More pieces than buffers, of uneven sizes, some empty: the digest is
// that of the pieces joined, in the order submitted.
TEST(DownloadDigestTest, EqualsTheDigestOfEverythingSubmittedInOrder) {
  Result<std::unique_ptr<DownloadDigest>> digest = DownloadDigest::Start();
  ASSERT_THAT(digest, IsOk());
  std::string joined;
  for (std::size_t round = 0; round < 3 * DownloadDigest::kBufferCount + 1; ++round) {
    const std::span<char> buffer = (*digest)->NextBuffer();
    ASSERT_EQ(buffer.size(), DownloadDigest::kBufferSize);
    const std::size_t filled = (round * 7919) % buffer.size();
    for (std::size_t i = 0; i < filled; ++i) buffer[i] = static_cast<char>('a' + (i + round) % 26);
    joined.append(buffer.data(), filled);
    (*digest)->Submit(filled);
  }
  Result<std::string> sum = (*digest)->Finish();
  Result<std::string> expected = crypto::Sha256Sum(joined);
  ASSERT_THAT(sum, IsOk());
  ASSERT_THAT(expected, IsOk());
  EXPECT_EQ(crypto::EncodeHex(*sum), crypto::EncodeHex(*expected));
}

// A download that fails half-way drops the digest with work queued.
TEST(DownloadDigestTest, GoesWithoutFinishing) {
  Result<std::unique_ptr<DownloadDigest>> digest = DownloadDigest::Start();
  ASSERT_THAT(digest, IsOk());
  for (std::size_t round = 0; round < DownloadDigest::kBufferCount; ++round) {
    std::memset((*digest)->NextBuffer().data(), 'x', DownloadDigest::kBufferSize);
    (*digest)->Submit(DownloadDigest::kBufferSize);
  }
  digest->reset();
}

}  // namespace
}  // namespace vorlan::selfupdate
