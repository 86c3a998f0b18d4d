# Sourced by scripts/setup: builds kept outside the checkout, in
# ~/.cache/vorlan/, so that a fresh clone reuses them.

cached_build_dir=$HOME/.cache/vorlan

# cached_build NAME LINK STAMP BUILDER [ARG...]
# Makes ~/.cache/vorlan/NAME by running BUILDER OUT WORK ARG..., unless the
# tree there carries STAMP already, and points ~/.cache/vorlan/LINK at it.
# BUILDER runs in a subshell; it fills OUT, an empty directory that becomes
# NAME by a rename, and may use WORK, an empty scratch directory, so a
# half-built tree never carries the name. Both are cleared before a build
# and after it; one left by an interrupted run goes with the next build. NAME should say what the
# tree is built from, and STAMP how, so a change of either builds again.
cached_build() {
  local name=$1 link=$2 stamp=$3 builder=$4
  shift 4
  local cache=$cached_build_dir
  local tree=$cache/$name out=$cache/.staging-$name work=$cache/.work-$name
  mkdir -p "$cache"
  exec 8>"$cache/.$link.lock"
  flock 8
  if [ "$(cat "$tree/.built" 2>/dev/null)" != "$stamp" ]; then
    echo "setup: building $name"
    rm -rf "$out" "$work"
    mkdir -p "$out" "$work"
    if ! ("$builder" "$out" "$work" "$@") >"$work.log" 2>&1; then
      tail -n 40 "$work.log" >&2
      echo "setup: building $name failed; the whole log is $work.log" >&2
      rm -rf "$out" "$work"
      exec 8>&-
      return 1
    fi
    printf '%s\n' "$stamp" >"$out/.built"
    rm -rf "$tree" "$work" "$work.log"
    mv "$out" "$tree"
  fi
  ln -sfn "$name" "$cache/.$link.link"
  mv -T "$cache/.$link.link" "$cache/$link"
  exec 8>&-
}

# cached_build_install OUT WORK PREFIX COMMAND...
# The install step of a BUILDER whose build is configured for PREFIX, the
# place the tree has once renamed, so that what the build writes of its
# own place holds there: COMMAND runs with DESTDIR in WORK, and what it
# puts under PREFIX goes into OUT.
cached_build_install() {
  local out=$1 destdir=$2/install prefix=$3
  shift 3
  DESTDIR=$destdir "$@" && cp -a "$destdir$prefix/." "$out/"
}
