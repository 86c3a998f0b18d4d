# shellcheck shell=bash
# Shell helpers of the artifact checks, sourced by each of them.

skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

require_file() {
  [ -x "$1" ] || fail "$1 is missing: build the dev preset first (scripts/build dev)"
}

# An artifact of another architecture runs here only through qemu-user.
require_runnable() {
  local machine
  machine=$(readelf -h "$1" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64*) [ "$(uname -m)" = x86_64 ] && return ;;
    *AArch64*)
      [ "$(uname -m)" = aarch64 ] && return
      [ "$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null)" = enabled ] ||
        skip "the kernel does not run AArch64 programs through qemu here (binfmt_misc is off)"
      return ;;
  esac
  skip "no way to run a $machine program on $(uname -m)"
}

# "status, standard output, standard error" of a command, each exact.
outcome() {
  local out err status=0
  out=$(mktemp) err=$(mktemp)
  "$@" >"$out" 2>"$err" </dev/null || status=$?
  outcome_of "$status" "$(cat "$out")" "$(cat "$err")"
  rm -f "$out" "$err"
}

# outcome_of STATUS STDOUT STDERR: what outcome prints for them.
outcome_of() {
  printf 'status %d\n--- stdout\n%s\n--- stderr\n%s\n' "$@"
}

# Fails with both sides and their difference unless WANT equals GOT.
expect_same() {
  local what=$1 want=$2 got=$3
  [ "$got" = "$want" ] || fail "$what:
$(diff <(echo "$want") <(echo "$got") || true)"
}

# expect_output_as_dev DEV_BINARY COMMAND...: `version` and `--help` print
# through COMMAND what the dev build prints, byte for byte.
expect_output_as_dev() {
  local dev=$1 args
  shift
  require_file "$dev"
  for args in version --help; do
    expect_same "'$args' differs from the dev build's" "$(outcome env -i "$dev" $args)" \
      "$(outcome "$@" $args)"
    echo "'$args': as the dev build"
  done
}

# A scratch directory in the global `scratch`, and the sandbox in `sandbox`
# once started; both go when the check exits.
make_scratch() {
  scratch=$(mktemp -d)
  sandbox=
  trap 'stop_sandbox; rm -rf "$scratch"' EXIT
}

stop_sandbox() {
  [ -z "$sandbox" ] || { kill "$sandbox" && wait "$sandbox"; } 2>/dev/null || true
  sandbox=
}

# start_sandbox DEV_BUILD_DIR STATE_DIR [ARG...]: the dev build's
# vorlan-sandbox, serving once its state is written.
start_sandbox() {
  local dev_dir=$1 state=$2
  shift 2
  "$dev_dir/vorlan-sandbox" --state-dir "$state" --key sk-artifact-check "$@" >"$state.log" 2>&1 &
  sandbox=$!
  for _ in $(seq 100); do
    [ -s "$state/sandbox.env" ] && return
    kill -0 "$sandbox" 2>/dev/null || fail "vorlan-sandbox stopped: $(cat "$state.log")"
    sleep 0.1
  done
  fail "vorlan-sandbox did not start: $(cat "$state.log")"
}

# The host names the sandbox serves, one a line, from the test route it
# writes for the dev build (HOST:PORT:ADDRESS:PORT,...).
sandbox_hosts() {
  sed -n "s/^export VORLAN_TEST_CONNECT_TO='\(.*\)'$/\1/p" "$1/sandbox.env" | tr ',' '\n' | cut -d: -f1
}

# A private mount namespace needs root, and this machine's consent.
require_namespaces() {
  [ "$(id -u)" -eq 0 ] || skip "a private namespace needs root"
  unshare --mount "$@" true 2>/dev/null || skip "this machine refuses a private namespace (unshare -m $*)"
}

# A private network namespace where the sandbox serves the built-in host
# names on 127.0.0.1:443, as a release build meets them on a machine
# without a proxy: it needs root.
require_loopback_world() {
  require_namespaces --net --pid --fork --mount-proc
  command -v ip >/dev/null || skip "no ip(8) to bring up the loopback interface"
}

# in_loopback_world COMMAND...: runs COMMAND in new mount, network and
# process namespaces; whatever is left in them when COMMAND ends goes too.
in_loopback_world() {
  unshare --mount --net --pid --fork --mount-proc --propagation private "$@"
}

# serve_hosts_on_loopback STATE_DIR [TREE...]: the sandbox's host names
# resolve to 127.0.0.1, in each TREE's etc/hosts too.
serve_hosts_on_loopback() {
  local state=$1 tree
  shift
  {
    echo "127.0.0.1 localhost $(sandbox_hosts "$state" | tr '\n' ' ')"
    echo "::1 localhost"
  } >"$state/hosts"
  mount --bind "$state/hosts" /etc/hosts
  for tree in "$@"; do
    mount --bind "$state/hosts" "$tree/etc/hosts"
  done
}

# The version of the release in DIR, as its latest.json names it.
release_version() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' "$1/latest.json" 2>/dev/null ||
    fail "$1/latest.json has no version"
}

# How long a self-update's helper may take to swap the files and finish.
helper_deadline_seconds=120

# Until no helper, backup or staged file is left in DIR.
wait_for_helper() {
  local dir=$1 name busy
  for _ in $(seq $((helper_deadline_seconds * 10))); do
    busy=
    for name in "$dir"/.vorlan-self-replace-* "$dir"/.vorlan-self-backup-* "$dir"/.vorlan-update-*; do
      [ -e "$name" ] && busy=${name##*/}
    done
    [ -z "$busy" ] && return
    sleep 0.1
  done
  fail "the update's helper did not finish within ${helper_deadline_seconds}s: $busy is still there"
}

# TEXT in double quotes on one line, its line ends written as \n.
one_line() {
  local text=$1
  echo "\"${text//$'\n'/\\n}\""
}

# expect_run WHAT WANT_STDOUT COMMAND...: COMMAND exits 0 and prints
# WANT_STDOUT, nothing on standard error.
expect_run() {
  local what=$1 want got
  want=$(outcome_of 0 "$2" "")
  shift 2
  got=$(outcome "$@")
  [ "$got" = "$want" ] || fail "$what: got $(one_line "$got"), want $(one_line "$want")"
}

# update_self APP_DIR COMMAND...: `update --self` through COMMAND, which
# runs the copy in APP_DIR; it must exit 0 and write nothing to standard
# error. Its standard output is left in update_out.
update_self() {
  local app=$1 err status=0
  shift
  update_out=$("$@" update --self 2>"$app.err" </dev/null) || status=$?
  err=$(cat "$app.err")
  [ "$status" -eq 0 ] ||
    fail "update --self exited with $status: stdout $(one_line "$update_out"), stderr $(one_line "$err")"
  [ -z "$err" ] || fail "update --self wrote to standard error: $(one_line "$err")"
  echo "update --self: $update_out"
}

# expect_update_to NEW APP_DIR SHOWN_DIR NAME COMMAND...: update_out
# schedules NEW, staged in APP_DIR (which the program names SHOWN_DIR);
# once the helper is done, the next start through COMMAND reports the
# update once, both starts print NEW, and APP_DIR holds NAME alone.
expect_update_to() {
  local new=$1 app=$2 shown=$3 name=$4 left
  shift 4
  local scheduled="vorlan update scheduled: $new (staged at $shown.vorlan-update-"
  [[ $update_out == "$scheduled"*")" && $update_out != *$'\n'* ]] ||
    fail "update --self printed $(one_line "$update_out"), not \"$scheduled….)\""

  wait_for_helper "$app"
  expect_run "the first start after the update" "vorlan self-update completed
vorlan $new" "$@" version
  expect_run "the second start after the update" "vorlan $new" "$@" version
  echo "version: the update reported once, then vorlan $new"
  left=$(ls -A "$app")
  [ "$left" = "$name" ] || fail "the directory holds $(one_line "$left"), not $name alone"
  echo "left behind: nothing but $name"
}
