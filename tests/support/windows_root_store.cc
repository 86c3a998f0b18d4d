#include "tests/support/windows_root_store.h"

#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "base/format.h"

namespace vorlan::test_support {

Status TrustInRootStore(const std::string& pem_file) {
  std::ifstream in(pem_file, std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  if (!in) return Errorf("read %s: cannot read the file", pem_file);
  const std::string text = pem.str();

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

  HCERTSTORE store =
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return Errorf("open the Root store: error %d", ::GetLastError());
  const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_USE_EXISTING, nullptr);
  const DWORD error = ::GetLastError();
  ::CertCloseStore(store, 0);
  if (!added) return Errorf("add %s to the Root store: error %d", pem_file, error);
  return Ok();
}

}  // namespace vorlan::test_support
