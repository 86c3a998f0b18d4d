#include "crypto/ed25519.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "tests/support/matchers.h"

namespace vorlan::crypto {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;

std::string Bytes(std::string_view hex) {
  Result<std::string> bytes = DecodeHex(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes.value_or("");
}

struct Vector {
  std::string_view name;
  std::string_view public_key;
  std::string_view message;
  std::string_view signature;
};

// RFC 8032, section 7.1.
constexpr Vector kVectors[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
     "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(Ed25519Test, AcceptsTheReferenceSignatures) {
  for (const Vector& v : kVectors) {
    EXPECT_THAT(VerifyEd25519(Bytes(v.public_key), Bytes(v.message), Bytes(v.signature)),
                HasValue(true))
        << v.name;
  }
}

std::string Flipped(std::string bytes, std::size_t index) {
  bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
  return bytes;
}

TEST(Ed25519Test, RejectsSignaturesThatDoNotMatch) {
  const std::string key = Bytes(kVectors[1].public_key);
  const std::string message = Bytes(kVectors[1].message);
  const std::string signature = Bytes(kVectors[1].signature);
  struct Case {
    std::string_view name;
    std::string key;
    std::string message;
    std::string signature;
  };
  const Case cases[] = {
      {"message changed", key, "\x73", signature},
      {"message extended", key, message + '\n', signature},
      {"empty message", key, "", signature},
      {"R changed", key, message, Flipped(signature, 0)},
      {"S changed", key, message, Flipped(signature, 40)},
      {"another key", Bytes(kVectors[0].public_key), message, signature},
      {"another key's signature", key, message, Bytes(kVectors[0].signature)},
      {"all zero", key, message, std::string(kEd25519SignatureSize, '\0')},
      {"line end appended", key, message, signature + '\n'},
      {"last byte cut", key, message, signature.substr(0, kEd25519SignatureSize - 1)},
      {"empty", key, message, ""},
      // y = 2 has no x on the curve: the key cannot be decoded.
      {"key off the curve",
       Bytes("0200000000000000000000000000000000000000000000000000000000000000"), "",
       Bytes(kVectors[0].signature)},
      // TEST 1 with S + L: the same point equation, but S is not reduced.
      {"unreduced S", Bytes(kVectors[0].public_key), "",
       Bytes("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
             "4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b")},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(VerifyEd25519(c.key, c.message, c.signature), HasValue(false)) << c.name;
  }
}

TEST(Ed25519Test, KeyOfTheWrongSizeIsAnError) {
  const std::string key = Bytes(kVectors[0].public_key);
  const std::string signature = Bytes(kVectors[0].signature);
  EXPECT_THAT(VerifyEd25519(key.substr(1), "", signature),
              ErrorIs("ed25519 public key is 31 bytes, want 32"));
  EXPECT_THAT(VerifyEd25519(key + '\0', "", signature),
              ErrorIs("ed25519 public key is 33 bytes, want 32"));
  // The key is looked at before the signature.
  EXPECT_THAT(VerifyEd25519("", "", ""), ErrorIs("ed25519 public key is 0 bytes, want 32"));
}

}  // namespace
}  // namespace vorlan::crypto
