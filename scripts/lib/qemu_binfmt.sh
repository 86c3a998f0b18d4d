# Sourced by scripts/setup: the kernel runs programs of another
# architecture through qemu-user, so that a cross-built test suite (and the
# programs it starts) runs here. Needs sudo_cmd.

# A machine (a container, a locked-down kernel) may refuse binfmt_misc:
# setup then says so and goes on, and the tests that need it skip.
qemu_binfmt_enable() {
  local arch=$1 dir=/proc/sys/fs/binfmt_misc
  [ "$(cat "$dir/qemu-$arch" 2>/dev/null | head -n 1)" = enabled ] && return
  if [ ! -e "$dir/register" ]; then
    "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null || true
  fi
  "${sudo_cmd[@]}" update-binfmts --enable "qemu-$arch" >/dev/null 2>&1 || true
  if [ "$(cat "$dir/qemu-$arch" 2>/dev/null | head -n 1)" != enabled ]; then
    echo "setup: the kernel does not run $arch programs through qemu here (binfmt_misc refused); their tests will skip" >&2
  fi
}
