#include "tests/support/test_ca.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

// The byte lengths of r and s in the signature of the PEM certificate `path`.
std::pair<int, int> SignatureHalves(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return {0, 0};
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) return {0, 0};
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  std::pair<int, int> halves{0, 0};
  if (parsed != nullptr) {
    halves = {BN_num_bytes(ECDSA_SIG_get0_r(parsed)), BN_num_bytes(ECDSA_SIG_get0_s(parsed))};
    ECDSA_SIG_free(parsed);
  }
  X509_free(cert);
  return halves;
}

// Wine refuses a chain with a short r or s, one signature in 128: across
// 200 sets, 400 signatures, a signer that let them through would show one
// nearly always.
TEST(TestCertificatesTest, EverySignatureHasFullLengthHalves) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) {
    const std::string set = dir.Join(std::to_string(i));
    MakeDirectory(set);
    Result<TestCertificates> made = MakeTestCertificates(set, {"api.vorlan.test"});
    ASSERT_THAT(made, IsOk());
    for (const std::string& file : {made->CAFile, made->CertFile}) {
      EXPECT_EQ(SignatureHalves(file), std::make_pair(32, 32)) << file;
    }
  }
}

}  // namespace
}  // namespace vorlan::test_support
