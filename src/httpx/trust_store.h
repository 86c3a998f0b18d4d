// Where a system keeps its bundle of trusted CA certificates. A libcurl
// built on one distribution and run on another knows only the path of its
// build machine, so a program carrying its own libcurl looks for the bundle
// of the system it runs on.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vorlan::httpx {

// The bundle paths of the common distributions, in the order they are tried.
inline constexpr std::array<std::string_view, 6> kSystemTrustBundles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7 and later
    "/etc/ssl/cert.pem",                                  // Alpine, the BSDs
};

// `ssl_cert_file` (the SSL_CERT_FILE setting; null when unset) when it
// names a regular file, else the first of `candidates` that is a regular
// file with something in it; empty when there is none. Links are followed.
std::string FindTrustBundle(const char* ssl_cert_file,
                            std::span<const std::string_view> candidates);

}  // namespace vorlan::httpx
