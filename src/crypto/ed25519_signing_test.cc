#include "crypto/ed25519_signing.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/ed25519.h"
#include "crypto/hex.h"
#include "tests/support/matchers.h"

namespace vorlan::crypto {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;
using test_support::IsOk;

// The secret key of RFC 8032's TEST 1 as PKCS #8.
constexpr std::string_view kTest1PrivateKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    "-----END PRIVATE KEY-----\n";

TEST(Ed25519SigningTest, SignsAsTheReferenceDoes) {
  Result<std::string> public_key = Ed25519PublicKey(kTest1PrivateKey);
  Result<std::string> signature = SignEd25519(kTest1PrivateKey, "");
  ASSERT_THAT(public_key, IsOk());
  ASSERT_THAT(signature, IsOk());
  EXPECT_EQ(EncodeHex(*public_key),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(EncodeHex(*signature),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST(Ed25519SigningTest, AGeneratedKeySignsWhatItsPublicKeyVerifies) {
  Result<std::string> key = GenerateEd25519PrivateKey();
  ASSERT_THAT(key, IsOk());
  EXPECT_TRUE(key->starts_with("-----BEGIN PRIVATE KEY-----\n"));
  Result<std::string> public_key = Ed25519PublicKey(*key);
  Result<std::string> signature = SignEd25519(*key, "release");
  ASSERT_THAT(public_key, IsOk());
  ASSERT_THAT(signature, IsOk());
  EXPECT_THAT(VerifyEd25519(*public_key, "release", *signature), HasValue(true));
  EXPECT_THAT(VerifyEd25519(*public_key, "releasE", *signature), HasValue(false));
}

TEST(Ed25519SigningTest, RefusesWhatIsNoEd25519PrivateKey) {
  Result<std::string> garbage = SignEd25519("not a key", "x");
  ASSERT_FALSE(garbage);
  EXPECT_THAT(garbage.error().Message(), ::testing::StartsWith("read ed25519 private key: "));
  // An EC key in PEM is a private key, but of another kind.
  constexpr std::string_view kP256 =
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgfOTm1VJ2QgDO0bdc\n"
      "ry6o8U5D+kUamGE4zWdVhDlCxpChRANCAAT8VbB5S+Svb6ExYZSH1fNadg9MlkvS\n"
      "WrphQyv/i2NjBzF+z5l+KDGa2DzCdc9t5SGPLEzU3xMRjeAt/Ycrj/XK\n"
      "-----END PRIVATE KEY-----\n";
  EXPECT_THAT(Ed25519PublicKey(kP256),
              ErrorIs("read ed25519 private key: the key is not an Ed25519 key"));
}

}  // namespace
}  // namespace vorlan::crypto
