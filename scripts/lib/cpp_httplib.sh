# Sourced by scripts/setup: cpp-httplib as its single header, for the test
# servers of the builds that link their own OpenSSL (the Linux artifacts'
# presets). Debian's package is a shared library over the system's
# OpenSSL; its source package has the header whole. Needs
# scripts/lib/debian_sources.sh, source_package.sh and cached_build.sh.

# Named by the Debian version of the installed headers, so both kinds of
# build serve with the same code; cpp-httplib links to the current one.
httplib_build() {
  local out=$1 work=$2 version=$3 source
  source=$(source_package_fetch "$work" cpp-httplib "$version") || return
  cp "$source/httplib.h" "$out/"
}
httplib_install() {
  local version
  version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
  ensure_debian_sources
  cached_build "cpp-httplib-$version" cpp-httplib "cpp-httplib $version header" \
    httplib_build "$version"
}
