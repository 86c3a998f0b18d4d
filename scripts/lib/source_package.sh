# Sourced by scripts/setup: Debian source packages by the version apt
# would fetch now. Needs scripts/lib/debian_sources.sh.

# source_package_version PACKAGE: the version of the source package apt
# fetches, as its files are named (no epoch).
source_package_version() {
  (cd /tmp && apt-get source --only-source --print-uris "$1") |
    sed -n "s/^'[^']*' ${1}_\(.*\)\.dsc .*/\1/p"
}

# source_package_fetch DIR PACKAGE VERSION: unpacks the source, Debian's
# patches applied, into DIR and prints the top directory of the tree. apt
# wants an epoch to pick a version by, which the file names lack, so this
# takes what apt offers and fails if the archive has moved on meanwhile.
source_package_fetch() {
  local dir=$1 package=$2 version=$3
  (cd "$dir" && apt-get source --only-source "$package") >&2 || return
  [ -f "$dir/${package}_$version.dsc" ] ||
    { echo "setup: the archive no longer has $package $version" >&2; return 1; }
  local unpacked=("$dir/$package"-*/)
  printf '%s\n' "${unpacked[0]%/}"
}
