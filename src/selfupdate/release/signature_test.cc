/*
 * Tests manifest verification with a key pair and signature made anew for each test, and the
 * decoding of release keys from hexadecimal. The first two tests pass their own key to
 * verifyManifestWithKey; the last goes through VerifyManifest and so depends on the build's key
 * setting.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/ed25519_signing.h"
#include "crypto/hex.h"
#include "selfupdate/release/keys.h"
#include "selfupdate/release/manifest.h"
#include "tests/support/matchers.h"
#include "vorlan/build_settings.h"

namespace vorlan::selfupdate {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

constexpr std::string_view kPayload = "{\"schema_version\": 1}\n";

// Holds a key pair and the signature of kPayload under it. The public key and the signature are
// raw bytes, not hexadecimal.
class ManifestSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> key = crypto::GenerateEd25519PrivateKey();
    ASSERT_THAT(key, IsOk());
    private_key_ = *key;
    Result<std::string> public_key = crypto::Ed25519PublicKey(private_key_);
    Result<std::string> signature = crypto::SignEd25519(private_key_, kPayload);
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on filled
    // members.
    ASSERT_THAT(public_key, IsOk());
    ASSERT_THAT(signature, IsOk());
    public_key_ = *public_key;
    signature_ = *signature;
  }

  std::string private_key_;
  std::string public_key_;
  std::string signature_;
};

TEST_F(ManifestSignatureTest, AcceptsOnlyTheExactBytesThatWereSigned) {
  EXPECT_THAT(verifyManifestWithKey(public_key_, kPayload, signature_), IsOk());

  std::string changed_byte(kPayload);
  // Third from the end is the "1", before the brace and the line end, so the payload stays valid
  // JSON of the same length.
  changed_byte[changed_byte.size() - 3] = '2';
  std::string flipped_bit = signature_;
  // Flips the lowest bit of one byte; the length stays right, so the refusal must come from the
  // signature check itself.
  flipped_bit[10] = static_cast<char>(flipped_bit[10] ^ 1);
  Result<std::string> other_key = crypto::GenerateEd25519PrivateKey();
  ASSERT_THAT(other_key, IsOk());
  Result<std::string> other_public_key = crypto::Ed25519PublicKey(*other_key);
  ASSERT_THAT(other_public_key, IsOk());
  struct Case {
    std::string name;
    std::string key;
    std::string payload;
    std::string signature;
    std::string error;
  };
  const std::string payload(kPayload);
  // The first four signatures have 65, 63, 0 and 128 bytes and stop at the length test. The next
  // four cases have the right length and are refused by the Ed25519 check. The 31-byte key comes
  // with a bad signature too, which fixes the order of the two length tests.
  const Case cases[] = {
      {"a line end after the signature", public_key_, payload, signature_ + "\n",
       "invalid manifest signature"},
      {"a signature cut short", public_key_, payload, signature_.substr(0, 63),
       "invalid manifest signature"},
      {"no signature", public_key_, payload, "", "invalid manifest signature"},
      {"the signature in hexadecimal", public_key_, payload, crypto::EncodeHex(signature_),
       "invalid manifest signature"},
      {"one byte of the manifest changed", public_key_, changed_byte, signature_,
       "invalid manifest signature"},
      {"the same JSON formatted again", public_key_, "{\"schema_version\":1}", signature_,
       "invalid manifest signature"},
      {"one bit of the signature changed", public_key_, payload, flipped_bit,
       "invalid manifest signature"},
      {"another key", *other_public_key, payload, signature_, "invalid manifest signature"},
      // The key is looked at before the signature.
      {"a key of 31 bytes", public_key_.substr(0, 31), payload, signature_ + "\n",
       "invalid manifest public key"},
      {"no key", "", payload, signature_, "invalid manifest public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(verifyManifestWithKey(c.key, c.payload, c.signature), ErrorIs(c.error));
  }
}

TEST_F(ManifestSignatureTest, ReleaseKeysAreDecodedFromHexadecimal) {
  const std::string hex = crypto::EncodeHex(public_key_);
  EXPECT_EQ(decodeReleaseKey(hex), public_key_);
  EXPECT_THAT(verifyManifestWithKey(decodeReleaseKey(hex), kPayload, signature_), IsOk());
  // These have 0, 63, 66 and 64 characters; the last has the right length but starts with "g",
  // which is no hexadecimal digit. Each decodes to an empty key, which the length test then
  // refuses.
  for (const std::string& bad : {std::string(), hex.substr(1), hex + "00", "g" + hex.substr(1)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decodeReleaseKey(bad), "");
    EXPECT_THAT(verifyManifestWithKey(decodeReleaseKey(bad), kPayload, signature_),
                ErrorIs("invalid manifest public key"));
  }
}

TEST_F(ManifestSignatureTest, TheBuiltInKeyIsTheBuildSetting) {
  if (std::string_view(settings::kReleasePublicKey).empty()) {
    // A build that trusts no release refuses every manifest.
    EXPECT_THAT(VerifyManifest(kPayload, signature_), ErrorIs("invalid manifest public key"));
  } else {
    // The fixture signed with its own random key, so the built-in one must refuse. That the
    // signature is blamed and not the key shows that the setting decoded to a key of the right
    // length.
    EXPECT_THAT(VerifyManifest(kPayload, signature_), ErrorIs("invalid manifest signature"));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
