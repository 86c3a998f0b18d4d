# Sourced by scripts/setup: Debian's arm64 wine inside an arm64 Debian tree
# in ~/.cache/vorlan/wine-arm64, which cmake/wine-arm64-run enters with
# chroot; qemu runs its programs through binfmt_misc. It is how the arm64
# tests run on this machine, which tells nothing of real arm64 Windows.
# Needs root (chroot, mounts) and cached_build.sh; qemu_binfmt_enable
# aarch64 first.

# The machine's own Debian entries (archive, updates, security), one line
# each, for the tree's apt.
wine_arm64_sources() {
  apt-get indextargets --format '$(ORIGIN) $(REPO_URI) $(RELEASE) $(COMPONENT) $(TARGET_OF)' |
    awk '$1 == "Debian" && $5 == "deb" { print "deb", $2, $3, $4 }' | sort -u
}

# True when qemu runs arm64 programs under any root, chroots included: the
# F flag of binfmt_misc has the kernel open qemu once, at registration.
# qemu_binfmt_enable sets it up.
wine_arm64_binfmt() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
  [ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] && grep -q '^flags: .*F' "$entry"
}

# wine_arm64_chroot TREE COMMAND...: COMMAND in TREE, with /proc, and no
# mount left behind.
wine_arm64_chroot() {
  unshare -m --propagation private sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$@"
}

wine_arm64_build() {
  local out=$1 work=$2 suite=$3 version=$4 mirror
  mirror=$(wine_arm64_sources | awk -v suite="$suite" '$3 == suite { print $2; exit }')
  [ -n "$mirror" ] || { echo "no Debian entry for $suite" >&2; return 1; }
  debootstrap --arch=arm64 --variant=minbase "$suite" "$out" "$mirror" || return
  wine_arm64_sources >"$out/etc/apt/sources.list" || return
  # debootstrap writes none; the tests reach their servers as localhost.
  printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$out/etc/hosts" || return
  wine_arm64_chroot "$out" sh -c "apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends wine=$version &&
    apt-get clean"
}

wine_arm64_install() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the arm64 wine needs root; the arm64 tests cannot run here" >&2
    return
  fi
  if ! wine_arm64_binfmt; then
    echo "setup: qemu cannot run arm64 programs here; the arm64 tests cannot run" >&2
    return
  fi
  local suite version
  suite=$(. /etc/os-release && printf '%s' "$VERSION_CODENAME")
  # The version of this machine's own wine.
  version=$(apt-cache policy wine | sed -n 's/^  Candidate: //p')
  local recipe
  recipe=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
  cached_build "wine-arm64-$suite-${version//:/_}" wine-arm64 \
    "wine $version arm64 $suite recipe $recipe" wine_arm64_build "$suite" "$version"
}
