# Sourced by scripts/setup: libcurl for the Linux release artifacts, HTTPS
# only and static, over Debian's static OpenSSL of the same architecture.
# Needs scripts/lib/debian_sources.sh, source_package.sh and cached_build.sh.

# Debian's own libcurl.a cannot be linked statically (it wants Kerberos,
# SASL and more), so curl is built from Debian's source package with every
# protocol and codec but HTTP(S) left out. Its configure and Makefile.in
# are upstream's, so Debian's fixes to the code are in and its packaging
# patches (other TLS backends) play no part. Each target's build is named
# by the exact Debian versions of curl and OpenSSL and also holds the
# libssl.a and libcrypto.a it was configured against; curl-TARGET links to
# the current one.
curl_configure=(
  --disable-shared --enable-static --disable-manual
  --enable-http --disable-ftp --disable-file --disable-ldap --disable-ldaps
  --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3
  --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt
  --disable-ntlm --disable-ntlm-wb --disable-websockets
  --enable-threaded-resolver --disable-openssl-auto-load-config
  --without-zlib --without-brotli --without-zstd --without-nghttp2
  --without-ngtcp2 --without-nghttp3 --without-quiche --without-msh3
  --without-libidn2 --without-libpsl --without-libssh2 --without-libssh
  --without-wolfssh --without-librtmp --without-gssapi --without-hyper
  # The build machine's bundle means nothing where the artifact runs: the
  # program finds the system's bundle itself.
  --without-ca-bundle --without-ca-path --without-ca-fallback
)
curl_stage_openssl() {
  # Debian's headers and static libraries of one architecture, alone in a
  # prefix, so that curl's configure cannot reach the shared ones.
  local triple=$1 into=$2
  mkdir -p "$into/include/openssl" "$into/lib" &&
    cp -r /usr/include/openssl/. "$into/include/openssl/" &&
    cp -r "/usr/include/$triple/openssl/." "$into/include/openssl/" &&
    cp "/usr/lib/$triple/libssl.a" "/usr/lib/$triple/libcrypto.a" "$into/lib/"
}
# curl_build OUT WORK VERSION TRIPLE CC CFLAGS PREFIX, for cached_build.
curl_build() {
  local out=$1 work=$2 version=$3 triple=$4 cc=$5 cflags=$6 prefix=$7 source
  source=$(source_package_fetch "$work" curl "$version") || return
  curl_stage_openssl "$triple" "$work/openssl" || return
  curl_build_over "$out" "$work" "$source" "$triple" "$cc" "$cflags" "$prefix" "$work/openssl"
}
# curl_build_over OUT WORK SOURCE TRIPLE CC CFLAGS PREFIX SSL: curl from the
# unpacked SOURCE over the OpenSSL headers and static libraries in SSL,
# which go into OUT beside it.
curl_build_over() {
  local out=$1 work=$2 source=$3 triple=$4 cc=$5 cflags=$6 prefix=$7 ssl=$8
  local build=$work/build
  mkdir -p "$build" && cd "$build" || return
  PKG_CONFIG_LIBDIR="$ssl/lib/pkgconfig" PKG_CONFIG_PATH='' \
    "$source/configure" --host="$triple" --prefix="$prefix" CC="$cc" CFLAGS="$cflags" \
    --with-openssl="$ssl" "${curl_configure[@]}" &&
    make -C lib -j"$(nproc)" &&
    cached_build_install "$out" "$work" "$prefix" \
      sh -c 'make -C lib install && make -C include install' &&
    cp -r "$ssl/include/openssl" "$out/include/" &&
    cp "$ssl/lib/libssl.a" "$ssl/lib/libcrypto.a" "$out/lib/"
}
# curl_install TRIPLE CC ARCH: ARCH is Debian's name of the architecture.
curl_install() {
  local triple=$1 cc=$2 arch=$3 version openssl
  ensure_debian_sources
  version=$(source_package_version curl)
  [ -n "$version" ] || { echo "setup: no curl source package found" >&2; return 1; }
  openssl=$(dpkg-query -W -f='${Version}' "libssl-dev:$arch" 2>/dev/null || true)
  [ -n "$openssl" ] || { echo "setup: libssl-dev:$arch is not installed" >&2; return 1; }
  local name="curl-$version-openssl-$openssl-$triple"
  local cflags="-O2 -ffunction-sections -fdata-sections"
  # A build with other options is another build.
  local stamp="curl $version openssl $openssl $cc $cflags ${curl_configure[*]}"
  cached_build "$name" "curl-$triple" "$stamp" \
    curl_build "$version" "$triple" "$cc" "$cflags" "$cached_build_dir/$name"
}
