/*
 * Adds a certificate to the machine's Root store and asks Windows whether it trusts one for server
 * authentication. Both entry points first have ReadCertificate turn the PEM file into DER bytes,
 * then work on Windows handles that they release before reporting an error. The link between them
 * is the system's own store: what TrustInRootStore adds can change what CheckSystemTrusts finds.
 */
#include "tests/support/windows_root_store.h"

#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "base/format.h"

namespace vorlan::test_support {

namespace {

// The DER bytes of the first certificate in the PEM file `pem_file`.
Result<std::vector<BYTE>> ReadCertificate(const std::string& pem_file) {
  std::ifstream in(pem_file, std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  // Catches a file that could not be opened. An empty one passes and fails at the decoding below.
  if (!in) return Errorf("read %s: cannot read the file", pem_file);
  const std::string text = pem.str();

  // The first call has no buffer and only asks for the size; the second decodes and sets `size` to
  // the bytes written.
  DWORD size = 0;
  if (!::CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return Errorf("read %s: no PEM certificate (error %d)", pem_file, ::GetLastError());
  }
  std::vector<BYTE> der(size);
  if (!::CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return Errorf("read %s: no PEM certificate (error %d)", pem_file, ::GetLastError());
  }
  der.resize(size);
  return der;
}

}  // namespace

Status TrustInRootStore(const std::string& pem_file) {
  VORLAN_TRY_ASSIGN(std::vector<BYTE> der, ReadCertificate(pem_file));
  const DWORD size = static_cast<DWORD>(der.size());

  // The store of the whole machine, not of the current user; adding to it takes administrator
  // rights.
  HCERTSTORE store =
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return Errorf("open the Root store: error %d", ::GetLastError());
  // A certificate that is already there counts as added, so repeated runs succeed.
  const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_USE_EXISTING, nullptr);
  // Saved at once, since closing the store can overwrite the last error.
  const DWORD error = ::GetLastError();
  ::CertCloseStore(store, 0);
  if (!added) return Errorf("add %s to the Root store: error %d", pem_file, error);
  return Ok();
}

Status CheckSystemTrusts(const std::string& pem_file) {
  VORLAN_TRY_ASSIGN(std::vector<BYTE> der, ReadCertificate(pem_file));
  PCCERT_CONTEXT certificate =
      ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) {
    return Errorf("read %s: not a certificate (error %d)", pem_file, ::GetLastError());
  }
  // A writable array, because the usage list takes char* and not const char*.
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_auth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  // The default engine is the one WinHTTP builds its chains with.
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // Success means only that a chain was built, even one that ends in an untrusted root; the
  // verdict is in TrustStatus. The flags of 0 request no revocation check.
  const BOOL built =
      ::CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &para, 0, nullptr, &chain);
  const DWORD error = ::GetLastError();
  ::CertFreeCertificateContext(certificate);
  if (!built) return Errorf("build the chain of %s: error %d", pem_file, error);
  const DWORD status = chain->TrustStatus.dwErrorStatus;
  ::CertFreeCertificateChain(chain);
  // The status is a set of bits: an untrusted root alone is 0x20 and is reported as 32.
  if (status != CERT_TRUST_NO_ERROR) {
    return Errorf("the system does not trust %s: chain status %d", pem_file, status);
  }
  return Ok();
}

}  // namespace vorlan::test_support
