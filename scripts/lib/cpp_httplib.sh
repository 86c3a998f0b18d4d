# Sourced by scripts/setup: cpp-httplib as its single header, for the test
# servers of the builds that link their own OpenSSL (the Linux artifacts'
# presets). Debian's package is a shared library over the system's
# OpenSSL; its source package has the header whole. Needs
# scripts/lib/debian_sources.sh.

# Kept in ~/.cache/vorlan/ by the Debian version of the installed headers,
# so both kinds of build serve with the same code; cpp-httplib links to
# the current one.
httplib_install() {
  local cache=$HOME/.cache/vorlan version
  version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
  local name="cpp-httplib-$version"
  [ -f "$cache/$name/httplib.h" ] && [ "$(readlink "$cache/cpp-httplib")" = "$name" ] && return
  ensure_debian_sources
  echo "setup: fetching cpp-httplib $version's header into $cache/$name"
  local work
  work=$(mktemp -d)
  (cd "$work" && apt-get source --only-source "cpp-httplib=$version") >"$work/fetch.log" 2>&1 ||
    { tail -n 40 "$work/fetch.log" >&2; rm -rf "$work"; return 1; }
  local unpacked=("$work"/cpp-httplib-*/)
  mkdir -p "$cache/.staging-$name"
  cp "${unpacked[0]}httplib.h" "$cache/.staging-$name/"
  rm -rf "$cache/$name" "$work"
  mv "$cache/.staging-$name" "$cache/$name"
  ln -sfn "$name" "$cache/.cpp-httplib.link"
  mv -T "$cache/.cpp-httplib.link" "$cache/cpp-httplib"
}
