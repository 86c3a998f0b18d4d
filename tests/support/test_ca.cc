/*
 * Makes a CA and a server certificate in memory with OpenSSL, then writes both certificates and
 * the server's key as PEM files. MakeTestCertificates leads each certificate through the same
 * steps: key, body, extensions, signature. The signature has to come last because it covers all
 * the rest; an extension added later would invalidate it. The CA's key signs both certificates and
 * is not written out, so nothing more can be issued once the call returns. A failing step ends the
 * work with an Error that carries OpenSSL's reason.
 */
#include "tests/support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>
#include <utility>

#include "base/paths.h"

namespace vorlan::test_support {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Reports the oldest entry of the thread's OpenSSL error queue, usually nearest the cause, and
// empties the queue so that a later failure does not pick up a stale reason. With an empty queue
// the text stays "unknown error".
Error OpenSSLError(const std::string& step) {
  char reason[256] = "unknown error";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, reason, sizeof reason);
  }
  ERR_clear_error();
  return Error(step + ": " + reason);
}

Result<Key> NewKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return OpenSSLError("generate key");
  return key;
}

bool IsIPAddress(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms.
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

Status AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the certificates that values refer to: "hash" takes the key of `cert`,
  // "keyid" the identifier of `issuer`.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (extension == nullptr) return OpenSSLError("make extension " + value);
  const int added = X509_add_ext(cert, extension, -1);
  // X509_add_ext stores a copy, so the extension is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  if (added != 1) return OpenSSLError("add extension " + value);
  return Ok();
}

// A certificate for `key` named `common_name`; self-signed when `issuer`
// is null.
Result<Cert> NewCertificate(EVP_PKEY* key, const std::string& common_name, X509* issuer,
                            long serial) {
  Cert cert(X509_new());
  if (!cert) return OpenSSLError("allocate certificate");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago so that small clock steps do not matter.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // A self-signed certificate is its own issuer, so its subject must be filled in before it is
  // copied to the issuer name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // The key must already be set for "hash". This extension also has to precede the next one, which
  // reads the signer's key identifier: for the CA the signer is this same certificate.
  VORLAN_TRY(AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash"));
  VORLAN_TRY(AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always"));
  return cert;
}

// Whether both halves of the ECDSA signature on `cert` are full length.
Result<bool> FullLengthSignature(const X509* cert, const EVP_PKEY* key) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  if (parsed == nullptr) return OpenSSLError("read the certificate's signature");
  // For P-256 this is (256 + 7) / 8 = 32 bytes. BN_num_bytes leaves out leading zeros, so an r
  // that starts with one zero byte counts 31 and the signature is not full.
  const int length = (EVP_PKEY_get_bits(key) + 7) / 8;
  const bool full = BN_num_bytes(ECDSA_SIG_get0_r(parsed)) == length &&
                    BN_num_bytes(ECDSA_SIG_get0_s(parsed)) == length;
  ECDSA_SIG_free(parsed);
  return full;
}

// Wine's certificate check takes an ECDSA signature's r and s at the
// length they are encoded in, so a signature with a leading zero byte in
// either (one in 128) never verifies there, and the chain of a CA signed
// so is refused in every test that trusts it. A new signature is as
// random as the first.
Status Sign(X509* cert, EVP_PKEY* key) {
  // Each round signs afresh and overwrites the signature before; with one in 128 turned down, a
  // second round is rare.
  for (;;) {
    if (X509_sign(cert, key, EVP_sha256()) == 0) return OpenSSLError("sign certificate");
    VORLAN_TRY_ASSIGN(const bool full, FullLengthSignature(cert, key));
    if (full) return Ok();
  }
}

// Writes `cert` if there is one, otherwise `key`, without a passphrase so that a server can load
// it unattended.
Status WritePEM(const std::string& path, X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  if (bio == nullptr) return OpenSSLError("create " + path);
  const bool written = cert != nullptr ? PEM_write_bio_X509(bio, cert) == 1
                                       : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0,
                                                                  nullptr, nullptr) == 1;
  const bool closed = BIO_free(bio) == 1;
  if (!written || !closed) return OpenSSLError("write " + path);
  return Ok();
}

}  // namespace

Result<TestCertificates> MakeTestCertificates(const std::string& dir,
                                              const std::vector<std::string>& hosts) {
  VORLAN_TRY_ASSIGN(Key ca_key, NewKey());
  VORLAN_TRY_ASSIGN(Cert ca, NewCertificate(ca_key.get(), "vorlan test CA", nullptr, 1));
  VORLAN_TRY(AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE"));
  VORLAN_TRY(AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign"));
  VORLAN_TRY(Sign(ca.get(), ca_key.get()));

  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  for (const std::string& host : hosts) {
    names += (IsIPAddress(host) ? ",IP:" : ",DNS:") + host;
  }
  VORLAN_TRY_ASSIGN(Key server_key, NewKey());
  // The serial differs from the CA's 1 because issuer and serial together identify a certificate,
  // and both have the same issuer.
  VORLAN_TRY_ASSIGN(Cert server, NewCertificate(server_key.get(), "localhost", ca.get(), 2));
  VORLAN_TRY(AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE"));
  VORLAN_TRY(AddExtension(server.get(), ca.get(), NID_key_usage,
                          "critical,digitalSignature,keyEncipherment"));
  VORLAN_TRY(AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth"));
  VORLAN_TRY(AddExtension(server.get(), ca.get(), NID_subject_alt_name, names));
  // Signed with the CA's key; the certificate itself carries the public half of `server_key`.
  VORLAN_TRY(Sign(server.get(), ca_key.get()));

  TestCertificates files{paths::Join(dir, "ca.pem"), paths::Join(dir, "server.pem"),
                         paths::Join(dir, "server-key.pem")};
  VORLAN_TRY(WritePEM(files.CAFile, ca.get(), nullptr));
  VORLAN_TRY(WritePEM(files.CertFile, server.get(), nullptr));
  VORLAN_TRY(WritePEM(files.KeyFile, nullptr, server_key.get()));
  return files;
}

}  // namespace vorlan::test_support
