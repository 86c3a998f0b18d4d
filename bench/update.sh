#!/usr/bin/env bash
# How fast `vorlan update --self` brings a large release down: a 256 MiB
# artifact from the sandbox's loopback release server, timed up to the
# "scheduled" line, against `curl -o F URL` alone and against
# `curl -o F URL && openssl dgst -sha256 F` (what a download and a separate
# check would cost), in interleaved rounds of one run. Goals: at least as
# fast as the pair (vorlan hashes while it streams), within 1.25× of curl
# alone, and a peak resident size under 32 MiB whatever the artifact size.
# Built with release flags and the test hooks (BUILD_DIR: elsewhere than
# build/bench-update); RUNS rounds; SIZE_MIB the artifact size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${BUILD_DIR:-$root/build/bench-update}
runs=${RUNS:-7}
size_mib=${SIZE_MIB:-256}
# Built every time (a no-op when up to date), so that no stale binary is timed.
cmake --preset bench -B "$build" -DVORLAN_TEST_HOOKS=ON >/dev/null
cmake --build "$build" --target vorlan vorlan-sandbox vorlan-release >/dev/null

work=$(mktemp -d "$root/build/bench-update.XXXXXX")
sandbox_pid=
cleanup() {
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A release whose artifact for this machine is SIZE_MIB of random bytes:
# what is timed ends at the hand-off, before anything would run it.
release=$work/release
mkdir -p "$release"
openssl genpkey -algorithm ed25519 -out "$work/key.pem" 2>/dev/null
for name in vorlan-darwin-amd64 vorlan-darwin-arm64 vorlan-linux-arm64 \
  vorlan-windows-amd64.exe vorlan-windows-arm64.exe; do
  echo "stand-in" >"$release/$name"
done
head -c "$((size_mib << 20))" /dev/urandom >"$release/vorlan-linux-amd64"
"$build/vorlan-release" --version=v0.3.0 --commit=bench --key="$work/key.pem" \
  --artifacts="$release" --out="$release" >/dev/null
public_key=$("$build/vorlan-release" --print-public-key --key="$work/key.pem")

state=$work/sandbox
"$build/vorlan-sandbox" --state-dir="$state" --key=sk-bench --release-dir="$release" >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do [[ -f $state/sandbox.env ]] && break; sleep 0.05; done
port=$(cat "$state/port")
origin_host=mirap.example
url="https://$origin_host/downloads/vorlan-linux-amd64?version=v0.3.0"

python3 - "$runs" "$build/vorlan" "$work" "$state/ca.pem" "$origin_host" "$port" "$url" \
  "$public_key" "$size_mib" <<'PY'
import os, re, shutil, statistics, subprocess, sys, time
runs, vorlan, work, ca, host, port, url, key, size_mib = sys.argv[1:]
runs, size_mib = int(runs), int(size_mib)
connect_to = f"{host}:443:127.0.0.1:{port}"
env = {"HOME": f"{work}/home", "PATH": "/usr/bin:/bin", "VORLAN_TEST_CA_FILE": ca,
       "VORLAN_TEST_CONNECT_TO": connect_to, "VORLAN_TEST_RELEASE_PUBLIC_KEY": key}
os.makedirs(env["HOME"], exist_ok=True)
download = f"{work}/download"
curl = ["curl", "-sS", "--fail", "--cacert", ca, "--connect-to", connect_to, "-o", download, url]

def fresh_copy(round):
    # Each update starts from its own copy: the helper it leaves behind
    # works on that one.
    target = f"{work}/copy{round}"
    os.makedirs(target)
    shutil.copy2(vorlan, f"{target}/vorlan")
    return f"{target}/vorlan"

def timed(argv, shell=False):
    started = time.perf_counter()
    subprocess.run(argv, env=env, shell=shell, check=True, stdout=subprocess.PIPE)
    return time.perf_counter() - started

times = {"vorlan update --self": [], "curl -o": [], "curl -o && openssl dgst": []}
peak_kib = 0
for round in range(runs + 1):
    copy = fresh_copy(round)
    # The resident peak comes from GNU time, around the same command. Its
    # streams go to files: the helper it starts inherits them and would
    # hold a pipe open past the end of the command being timed.
    output, peak = f"{work}/update{round}.out", f"{work}/update{round}.peak"
    with open(output, "w") as out:
        started = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-o", peak, "-f", "%M", copy, "update", "--self"],
                       env=env, check=True, stdout=out, stderr=subprocess.DEVNULL)
        update = time.perf_counter() - started
    if "vorlan update scheduled: v0.3.0" not in open(output).read():
        sys.exit(f"unexpected update output: {open(output).read()!r}")
    peak_kib = max(peak_kib, int(open(peak).read().split()[-1]))
    alone = timed(curl)
    pair = timed(" ".join(curl) + f" && openssl dgst -sha256 {download} >/dev/null", shell=True)
    os.remove(download)
    if round >= 1:  # one warm-up round
        times["vorlan update --self"].append(update)
        times["curl -o"].append(alone)
        times["curl -o && openssl dgst"].append(pair)

median = {name: statistics.median(values) for name, values in times.items()}
for name, value in median.items():
    print(f"{name:26} median {value * 1e3:8.1f} ms  ({size_mib / value:7.1f} MiB/s)")
update = median["vorlan update --self"]
print(f"against curl -o alone: {update / median['curl -o']:.2f}x (goal: within 1.25x)")
print(f"against curl then openssl dgst: {median['curl -o && openssl dgst'] / update:.2f} "
      f"(goal: 1.0 or more)")
print(f"peak resident size of vorlan: {peak_kib / 1024:.1f} MiB (goal: under 32 MiB)")
PY
