# shellcheck shell=bash
# Shell helpers of the checks that run a Windows artifact under wine,
# sourced after artifact_lib.sh.
#
# A release build has no test route, and wine's WinHTTP, in a session that
# takes the system's proxy settings automatically, uses none of them (not
# the WinHttpSettings value that `netsh winhttp set proxy` writes, not the
# Internet Settings proxy, not http_proxy): it connects directly. So the
# checks give the artifact what a machine without a proxy has: a private
# network namespace where the sandbox serves on 127.0.0.1:443, and an
# /etc/hosts, in a private mount namespace, that names it for the built-in
# hosts (in_loopback_world of artifact_lib.sh). Trust comes from the
# prefix's Root store, as on Windows.

wine_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The machine a Windows program is built for, from its PE header.
pe_machine() {
  local offset
  [ "$(head -c 2 "$1")" = MZ ] || { echo none; return; }
  offset=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  case $(od -An -tx2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ') in
    8664) echo x86-64 ;;
    aa64) echo arm64 ;;
    *) echo unknown ;;
  esac
}

# Sets `wine_runner`, the script that runs EXE's kind of Windows program
# here, and `wine_tree`, the arm64 Debian tree its wine runs in (empty for
# the x86-64 wine).
choose_wine() {
  wine_tree=
  case $(pe_machine "$1") in
    x86-64) wine_runner=$wine_checkout/cmake/wine-run ;;
    arm64)
      wine_tree=$(readlink -f "$HOME/.cache/vorlan/wine-arm64")
      wine_runner=$wine_checkout/cmake/wine-arm64-run ;;
    *) fail "$1 is not a Windows program for x86-64 or arm64" ;;
  esac
}

# choose_wine, skipping where the machine has no such wine. (Inside the
# namespaces /proc is their own, without binfmt_misc: checked before.)
require_wine() {
  choose_wine "$1"
  if [ -z "$wine_tree" ]; then
    command -v wine >/dev/null || skip "wine is not installed"
    return
  fi
  [ -x "$wine_tree/usr/bin/wine" ] ||
    skip "no arm64 wine in $wine_tree (scripts/setup --release makes it)"
  [ "$(id -u)" -eq 0 ] || skip "the arm64 wine runs in a chroot, which needs root"
  [ "$(uname -m)" = aarch64 ] ||
    [ "$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null)" = enabled ] ||
    skip "the kernel does not run AArch64 programs through qemu here (binfmt_misc is off)"
}

# The Windows name of an absolute Linux path: wine maps / to drive Z:.
wine_path() {
  local path=Z:$1
  echo "${path//\//\\}"
}

# run_wine PREFIX PROGRAM [ARG...]: the Windows program at the absolute
# path PROGRAM, in the wine prefix PREFIX (made on first use), with nothing
# of this environment but what wine needs.
run_wine() {
  local prefix=$1
  shift
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$HOME" LANG=C.UTF-8 WINEPREFIX="$prefix" "$wine_runner" "$@"
}

# trust_in_prefix PREFIX TRUST_TOOL CA: puts the CA into the prefix's Root
# store with vorlan-wine-trust.
trust_in_prefix() {
  local result
  result=$(outcome run_wine "$1" "$2" "$(wine_path "$3")")
  [[ $result == "status 0"* ]] || fail "vorlan-wine-trust could not add the CA:
$result"
}

# Lets the wine server of the check's prefix save and exit on its own
# (it stays a few seconds after its last program) before the namespace
# ends, which would kill it: until this shell is the last process left.
wait_for_wine_to_end() {
  local pid stat busy
  for _ in $(seq 300); do
    busy=
    for pid in /proc/[0-9]*; do
      pid=${pid#/proc/}
      [ "$pid" = $$ ] && continue
      read -r stat <"/proc/$pid/stat" 2>/dev/null || continue
      # Zombies are done.
      [[ $stat == *") Z "* ]] || busy=$pid
    done
    [ -z "$busy" ] && return
    sleep 0.1
  done
}
