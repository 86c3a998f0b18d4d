# Sourced by scripts/setup: libsodium built for a Windows target.
# Needs scripts/lib/debian_sources.sh, source_package.sh and cached_build.sh.

# libsodium gives the Windows builds their Ed25519. Each target's build is
# named by the Debian source version and the target, so that only a new
# version builds again; libsodium-TARGET links to the current one.

# sodium_build OUT WORK VERSION CC PREFIX CONFIGURE_ARG..., for cached_build.
sodium_build() {
  local out=$1 work=$2 version=$3 cc=$4 prefix=$5 source
  shift 5
  source=$(source_package_fetch "$work" libsodium "$version") || return
  (cd "$source" && autoreconf -fi) && mkdir -p "$work/build" && cd "$work/build" || return
  # The compiler's directory first: a toolchain keeps its target's ar there.
  PATH=$(dirname "$(command -v "$cc")"):$PATH
  "$source/configure" --prefix="$prefix" "$@" && make -j"$(nproc)" &&
    cached_build_install "$out" "$work" "$prefix" make install
}
# sodium_install TRIPLE CC [CFLAGS]: CFLAGS go after the optimisation level.
sodium_install() {
  local triple=$1 cc=$2 cflags="-O2${3:+ $3}" version
  ensure_debian_sources
  version=$(source_package_version libsodium)
  [ -n "$version" ] || { echo "setup: no libsodium source package found" >&2; return 1; }
  local name="libsodium-$version-$triple"
  local configure=(--host="$triple" CC="$cc" CFLAGS="$cflags"
    --enable-minimal --disable-shared --enable-static)
  # A build with other options is another build.
  local stamp="libsodium $version ${configure[*]}"
  cached_build "$name" "libsodium-$triple" "$stamp" \
    sodium_build "$version" "$cc" "$cached_build_dir/$name" "${configure[@]}"
}
