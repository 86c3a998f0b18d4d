#!/usr/bin/env bash
# How much of `vorlan doctor`'s wall time is vorlan's own: the doctor beside
# the child processes it runs (node --version, codex --version,
# codex plugin --help), each timed alone in the same run, in a throw-away
# HOME with an installed configuration. Goal: overhead under 5% of the total.
# `vorlan version` is timed too: the part of the overhead that is start-up.
# Built with the bench preset (BUILD_DIR: elsewhere than build/bench);
# RUNS the number of timed runs per command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${BUILD_DIR:-$root/build/bench}
runs=${RUNS:-40}
# Built every time (a no-op when up to date), so that no stale binary is timed.
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target vorlan >/dev/null
[[ -x .cache/codex/bin/codex ]] || scripts/setup >/dev/null
vorlan=$build/vorlan

work=$(mktemp -d "$root/build/bench-doctor.XXXXXX")
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
node_dir=$(dirname "$(command -v node)")
# The doctor's environment; no MIRAP_API_KEY, so no catalog request is timed.
# The timing loop runs in it too, so that every timed command starts alike.
sandbox=(env -i "HOME=$home" "CODEX_HOME=$home/.codex" SHELL=/bin/bash
  "PATH=$root/.cache/codex/bin:$node_dir:/usr/bin:/bin")
"${sandbox[@]}" "$vorlan" install --api-key sk-bench-doctor --model gpt-6 >/dev/null

echo "doctor report being timed:"
"${sandbox[@]}" "$vorlan" doctor | sed 's/^/  /'
# Interleaved rounds rather than one command's runs after another's, so that
# load from other work on the machine falls on all commands alike.
"${sandbox[@]}" /usr/bin/python3 - "$runs" "$vorlan" <<'PY'
import statistics, subprocess, sys, time
runs, vorlan = int(sys.argv[1]), sys.argv[2]
commands = {
    "doctor": [vorlan, "doctor"],
    "node --version": ["node", "--version"],
    "codex --version": ["codex", "--version"],
    "codex plugin --help": ["codex", "plugin", "--help"],
    "vorlan version": [vorlan, "version"],
    "/bin/true": ["/bin/true"],
}
def once(argv):
    # Output through a pipe, as the doctor reads its children.
    started = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True)
    return time.perf_counter() - started
times = {name: [] for name in commands}
for round in range(runs + 5):
    for name, argv in commands.items():
        elapsed = once(argv)
        if round >= 5:  # warm-up rounds
            times[name].append(elapsed)
median = {name: statistics.median(values) for name, values in times.items()}
for name, values in times.items():
    print(f"{name:22} median {median[name] * 1e3:8.2f} ms  (p10 {statistics.quantiles(values, n=10)[0] * 1e3:7.2f}"
          f", p90 {statistics.quantiles(values, n=10)[-1] * 1e3:7.2f})")
children = ["node --version", "codex --version", "codex plugin --help"]
# Each timed start costs the harness one spawn (≈ /bin/true): the children's
# sum holds three, the doctor's time one.
spawn = median["/bin/true"]
total_children = sum(median[name] for name in children) - 2 * spawn
overhead = median["doctor"] - total_children
print(f"{'children, summed':22} median {total_children * 1e3:8.2f} ms (two harness spawns taken off)")
print(f"vorlan's own share: {overhead * 1e3:.2f} ms = {overhead / median['doctor'] * 100:.1f}% of the "
      f"doctor's wall time (goal: under 5%)")
start = median["vorlan version"] - spawn
print(f"start-up alone (vorlan version less a spawn): {start * 1e3:.2f} ms = "
      f"{start / median['doctor'] * 100:.1f}%")
PY
