# Sourced by scripts/setup: OpenSSL 3 and an HTTPS-only libcurl for the
# macOS artifacts, both static and built from Debian's source packages
# with the macOS toolchain (scripts/lib/darwin_toolchain.sh), one tree per
# architecture in ~/.cache/vorlan/, linked as curl-ARCH-apple-darwin like
# the Linux ones. Needs scripts/lib/curl.sh, debian_sources.sh,
# source_package.sh and cached_build.sh.

darwin_openssl_configure=(no-shared no-module no-dso no-engine no-tests)
# OpenSSL reads openssl.cnf from this directory unless OPENSSL_CONF says
# otherwise: one that macOS keeps empty and only root can write, so that
# neither the system's LibreSSL configuration nor a planted one is read.
# The program finds the trust bundle itself.
darwin_openssl_dir=/var/empty

# darwin_curl_build OUT WORK OPENSSL_VERSION CURL_VERSION ARCH CC PREFIX,
# for cached_build.
darwin_curl_build() {
  local out=$1 work=$2 openssl_version=$3 curl_version=$4 arch=$5 cc=$6 prefix=$7
  local tools=${cc%-clang} openssl curl ssl=$work/openssl-install
  openssl=$(source_package_fetch "$work" openssl "$openssl_version") || return
  mkdir -p "$work/openssl-build" &&
    (cd "$work/openssl-build" &&
      "$openssl/Configure" "darwin64-$arch" "${darwin_openssl_configure[@]}" \
        --prefix="$ssl" --libdir=lib --openssldir="$darwin_openssl_dir" \
        CC="$cc" AR="$tools-ar" RANLIB="$tools-ranlib" &&
      make -j"$(nproc)" build_libs && make install_dev) || return

  curl=$(source_package_fetch "$work" curl "$curl_version") || return
  # Two things macOS builds of curl do that need Apple's frameworks, which
  # the toolchain has none of: linking CoreFoundation and
  # SystemConfiguration, and asking the latter for proxies to make an
  # IPv4 address literal work on a NAT64 network (the program never
  # connects to an address literal).
  sed -i 's/build_for_macos="yes"/build_for_macos="no"/' "$curl/configure" &&
    sed -i '/define CURL_OSX_CALL_COPYPROXIES 1/d' "$curl/lib/curl_setup.h" || return
  curl_build_over "$out" "$work" "$curl" "$arch-apple-darwin" "$cc" \
    "-O2 -ffunction-sections -fdata-sections" "$prefix" "$ssl"
}

# darwin_curl_install ARCH: after darwin_install.
darwin_curl_install() {
  local arch=$1 cc openssl_version curl_version
  cc=$(darwin_cc "$arch")
  ensure_debian_sources
  openssl_version=$(source_package_version openssl)
  curl_version=$(source_package_version curl)
  [ -n "$openssl_version" ] && [ -n "$curl_version" ] ||
    { echo "setup: no openssl or curl source package found" >&2; return 1; }
  local name="curl-$curl_version-openssl-$openssl_version-$arch-apple-darwin"
  local recipe
  recipe=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
  # A build with other options or another toolchain is another build.
  local stamp="curl $curl_version openssl $openssl_version $cc ${curl_configure[*]} recipe $recipe"
  cached_build "$name" "curl-$arch-apple-darwin" "$stamp" \
    darwin_curl_build "$openssl_version" "$curl_version" "$arch" "$cc" "$cached_build_dir/$name"
}
