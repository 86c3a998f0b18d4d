# Sourced by scripts/setup: Debian source packages by the version apt
# would fetch now. Needs scripts/lib/debian_sources.sh.

# source_package_version PACKAGE: the version of the source package apt
# fetches, as its files are named (no epoch).
source_package_version() {
  (cd /tmp && apt-get source --only-source --print-uris "$1") |
    sed -n "s/^'[^']*' ${1}_\(.*\)\.dsc .*/\1/p"
}

# source_package_fetch DIR PACKAGE VERSION: unpacks the source of that
# version, Debian's patches applied, into DIR and prints the top directory
# of the tree; it fails when the archive no longer has the version. apt
# picks a version by its whole name, which the file names lack the epoch
# of, so VERSION may come with or without it.
source_package_fetch() {
  local dir=$1 package=$2 version=$3 whole
  whole=$(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' |
    awk -v want="${version#*:}" '{ bare = $0; sub(/^[0-9]+:/, "", bare) } bare == want { print; exit }')
  [ -n "$whole" ] ||
    { echo "setup: the archive no longer has $package $version" >&2; return 1; }
  (cd "$dir" && apt-get source --only-source "$package=$whole") >&2 || return
  local unpacked=("$dir/$package"-*/)
  printf '%s\n' "${unpacked[0]%/}"
}
