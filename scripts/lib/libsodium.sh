# Sourced by scripts/setup: libsodium built for a Windows target.
# Needs sudo_cmd and scripts/lib/debian_sources.sh.

# libsodium gives the Windows builds their Ed25519. Each target's build
# lives outside the checkout, in a directory named by the Debian source
# version and the target, so that a fresh clone reuses it and only a new
# version builds again; libsodium-TARGET links to the current one. A build
# is assembled aside and renamed into place with its stamp, so a half-built
# tree never carries a name.
sodium_cache=$HOME/.cache/vorlan
sodium_work=
sodium_source=
sodium_version() {
  (cd /tmp && apt-get source --only-source --print-uris libsodium) |
    sed -n "s/^'[^']*' libsodium_\(.*\)\.dsc .*/\1/p"
}
sodium_fetch() {
  # The unpacked source, fetched once per run whatever the targets.
  [ -n "$sodium_work" ] && return
  sodium_work=$(mktemp -d)
  trap 'rm -rf "$sodium_work"' EXIT
  (cd "$sodium_work" && apt-get source --only-source "libsodium=$1" &&
    cd libsodium-*/ && autoreconf -fi) >"$sodium_work/fetch.log" 2>&1 ||
    { tail -n 40 "$sodium_work/fetch.log" >&2; return 1; }
  local unpacked=("$sodium_work"/libsodium-*/)
  sodium_source=${unpacked[0]}
}
sodium_install() {
  local triple=$1 cc=$2 version
  ensure_debian_sources
  version=$(sodium_version)
  [ -n "$version" ] || { echo "setup: no libsodium source package found" >&2; return 1; }
  local name="libsodium-$version-$triple"
  local prefix="$sodium_cache/$name"
  local configure=(--host="$triple" CC="$cc" CFLAGS=-O2
    --enable-minimal --disable-shared --enable-static)
  # A build with other options is another build.
  local stamp="libsodium $version ${configure[*]}"
  mkdir -p "$sodium_cache"
  exec 9>"$sodium_cache/.libsodium.lock"
  flock 9
  if [ "$(cat "$prefix/.built" 2>/dev/null)" != "$stamp" ]; then
    echo "setup: building libsodium $version for $triple into $prefix"
    sodium_fetch "$version"
    local build="$sodium_work/build-$triple" staging="$sodium_cache/.staging-$name"
    rm -rf "$staging"
    mkdir -p "$build"
    (cd "$build" && "${sodium_source}configure" --prefix="$prefix" "${configure[@]}" &&
      make -j4 && make install DESTDIR="$staging") >"$build/build.log" 2>&1 ||
      { tail -n 40 "$build/build.log" >&2; rm -rf "$staging"; return 1; }
    printf '%s\n' "$stamp" >"$staging$prefix/.built"
    rm -rf "$prefix"
    mv "$staging$prefix" "$prefix"
    rm -rf "$staging"
  fi
  ln -sfn "$name" "$sodium_cache/.libsodium-$triple.link"
  mv -T "$sodium_cache/.libsodium-$triple.link" "$sodium_cache/libsodium-$triple"
  exec 9>&-
}
