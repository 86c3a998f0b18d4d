# Sourced by scripts/setup: Debian's mingw-w64 source package. It gives the
# x86-64 build the import definitions of its delay-loaded DLLs and the
# arm64 toolchain its headers and C runtime.
# Needs scripts/lib/debian_sources.sh, source_package.sh and cached_build.sh.

# The .def files the C runtime's import libraries are made from, for
# x86-64, the way the runtime's own build picks and preprocesses them.
mingw_defs_build() {
  local out=$1 work=$2 version=$3 source dir def
  source=$(source_package_fetch "$work" mingw-w64 "$version") || return
  local crt=$source/mingw-w64-crt
  mkdir -p "$out/x86_64" || return
  # lib64 comes last: for x86-64 its definitions win over the common ones.
  for dir in "$crt/lib-common" "$crt/lib64"; do
    cp "$dir"/*.def "$out/x86_64/" || return
    for def in "$dir"/*.def.in; do
      x86_64-w64-mingw32-cpp -x c "$def" -Wp,-w -undef -P -I"$crt/def-include" -DDEF_X64 \
        >"$out/x86_64/$(basename "$def" .in)" || return
    done
  done
}

mingw_defs_install() {
  ensure_debian_sources
  local version
  version=$(source_package_version mingw-w64)
  [ -n "$version" ] || { echo "setup: no mingw-w64 source package found" >&2; return 1; }
  cached_build "mingw-w64-defs-$version" mingw-w64-defs "mingw-w64 $version defs x86_64" \
    mingw_defs_build "$version"
}
