# Sourced by scripts/setup: libcurl for the Linux release artifacts, HTTPS
# only and static, over Debian's static OpenSSL of the same architecture.
# Needs sudo_cmd and scripts/lib/debian_sources.sh.

# Debian's own libcurl.a cannot be linked statically (it wants Kerberos,
# SASL and more), so curl is built from Debian's source package with every
# protocol and codec but HTTP(S) left out. Each target's build lives
# outside the checkout in a directory named by the exact Debian versions of
# curl and OpenSSL, which also holds the libssl.a and libcrypto.a it was
# configured against; curl-TARGET links to the current one. A build is
# assembled aside and renamed into place with its stamp, as libsodium is.
curl_cache=$HOME/.cache/vorlan
curl_work=
curl_source=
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
curl_source_version() {
  (cd /tmp && apt-get source --only-source --print-uris curl) |
    sed -n "s/^'[^']*' curl_\(.*\)\.dsc .*/\1/p"
}
curl_fetch() {
  # The unpacked source, fetched once per run whatever the targets. Its
  # configure and Makefile.in are upstream's, so Debian's fixes to the code
  # are in and its packaging patches (other TLS backends) play no part.
  [ -n "$curl_work" ] && return
  curl_work=$(mktemp -d)
  local previous
  previous=$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT$/\1/")
  trap "rm -rf '$curl_work'; $previous" EXIT
  (cd "$curl_work" && apt-get source --only-source "curl=$1") >"$curl_work/fetch.log" 2>&1 ||
    { tail -n 40 "$curl_work/fetch.log" >&2; return 1; }
  local unpacked=("$curl_work"/curl-*/)
  curl_source=${unpacked[0]}
}
curl_stage_openssl() {
  # Debian's headers and static libraries of one architecture, alone in a
  # prefix, so that curl's configure cannot reach the shared ones.
  local triple=$1 into=$2
  mkdir -p "$into/include/openssl" "$into/lib"
  cp -r /usr/include/openssl/. "$into/include/openssl/"
  cp -r "/usr/include/$triple/openssl/." "$into/include/openssl/"
  cp "/usr/lib/$triple/libssl.a" "/usr/lib/$triple/libcrypto.a" "$into/lib/"
}
curl_install() {
  local triple=$1 cc=$2 arch=$3 version openssl
  ensure_debian_sources
  version=$(curl_source_version)
  [ -n "$version" ] || { echo "setup: no curl source package found" >&2; return 1; }
  openssl=$(dpkg-query -W -f='${Version}' "libssl-dev:$arch" 2>/dev/null || true)
  [ -n "$openssl" ] || { echo "setup: libssl-dev:$arch is not installed" >&2; return 1; }
  local name="curl-$version-openssl-$openssl-$triple"
  local prefix="$curl_cache/$name"
  local cflags="-O2 -ffunction-sections -fdata-sections"
  # A build with other options is another build.
  local stamp="curl $version openssl $openssl $cc $cflags ${curl_configure[*]}"
  mkdir -p "$curl_cache"
  exec 8>"$curl_cache/.curl.lock"
  flock 8
  if [ "$(cat "$prefix/.built" 2>/dev/null)" != "$stamp" ]; then
    echo "setup: building curl $version with OpenSSL $openssl for $triple into $prefix"
    curl_fetch "$version"
    local build="$curl_work/build-$triple" ssl="$curl_work/openssl-$triple"
    local staging="$curl_cache/.staging-$name"
    rm -rf "$staging"
    mkdir -p "$build"
    curl_stage_openssl "$triple" "$ssl"
    (cd "$build" &&
      PKG_CONFIG_LIBDIR="$ssl/lib/pkgconfig" PKG_CONFIG_PATH= \
        "${curl_source}configure" --host="$triple" --prefix="$prefix" CC="$cc" CFLAGS="$cflags" \
        --with-openssl="$ssl" "${curl_configure[@]}" &&
      make -C lib -j"$(nproc)" && make -C lib install DESTDIR="$staging" &&
      make -C include install DESTDIR="$staging") >"$build/build.log" 2>&1 ||
      { tail -n 40 "$build/build.log" >&2; rm -rf "$staging"; return 1; }
    cp -r "$ssl/include/openssl" "$staging$prefix/include/"
    cp "$ssl/lib/libssl.a" "$ssl/lib/libcrypto.a" "$staging$prefix/lib/"
    printf '%s\n' "$stamp" >"$staging$prefix/.built"
    rm -rf "$prefix"
    mv "$staging$prefix" "$prefix"
    rm -rf "$staging"
  fi
  ln -sfn "$name" "$curl_cache/.curl-$triple.link"
  mv -T "$curl_cache/.curl-$triple.link" "$curl_cache/curl-$triple"
  exec 8>&-
}
