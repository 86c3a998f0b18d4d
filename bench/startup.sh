#!/usr/bin/env bash
# Start-up cost of `vorlan version` (bench preset: release flags) against /bin/true and
# against a C++ hello world linked like the real binary: same flags, same
# shared libraries. Prints the sizes, the median times and their ratios.
# Usage: bench/startup.sh [build-dir]   (default build/bench, built when missing)
#        BINARY=build/linux-amd64/vorlan bench/startup.sh   (a given executable,
#        such as a release artifact; the goal there is 1.30x /bin/true)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ -n ${BINARY:-} ]]; then
  vorlan=$BINARY
  [[ -x $vorlan ]] || { echo "startup: no $vorlan" >&2; exit 1; }
  build=$(dirname "$vorlan")
else
  build=${1:-build/bench}
  vorlan=$build/vorlan
  if [[ ! -x $vorlan ]]; then
    [[ $build == build/bench ]] || { echo "startup: no $vorlan" >&2; exit 1; }
    scripts/build bench
  fi
fi
bench=$build/bench
mkdir -p "$bench"
# A position-dependent executable (the release artifacts) gets a hello
# linked the same way.
pie_flags=()
if readelf -h "$vorlan" | grep -q 'Type: *EXEC'; then pie_flags=(-fno-pie -no-pie); fi

# Every shared library the real binary needs, so that the loader does the
# same work for both; libc and the loader itself come anyway.
needed=$(readelf -d "$vorlan" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -v -e '^libc\.so' -e '^ld-linux' || true)
link_libs=()
for lib in $needed; do link_libs+=("-l:$lib"); done

cat >"$bench/hello.cc" <<'CC'
#include <cstdio>
int main() { return std::fputs("hello v0.2.0\n", stdout) < 0; }
CC
g++ -std=c++23 -O2 "${pie_flags[@]}" -static-libstdc++ -static-libgcc "$bench/hello.cc" \
  -o "$bench/hello" -Wl,--no-as-needed "${link_libs[@]}"

echo "shared libraries of both: $needed" | tr '\n' ' '
echo
# Short rounds rather than one long run: within a round the three programs
# are timed close together, so a change in the load of the shared machine
# moves all three. Each figure is the median over the rounds; the ratios
# show their spread.
rounds=${ROUNDS:-20}
rm -f "$bench"/startup-*.json
for ((round = 1; round <= rounds; round++)); do
  hyperfine -N --warmup 5 --runs 30 --export-json "$bench/startup-$round.json" \
    "$vorlan version" "$bench/hello" /bin/true >/dev/null
done

# A given executable is a release artifact, measured against /bin/true; the
# bench build against the hello.
goal=hello
[[ -n ${BINARY:-} ]] && goal=true
python3 - "$vorlan version" "$bench/hello" "$vorlan" "$goal" "$bench"/startup-[0-9]*.json <<'PY'
import json, os, statistics, sys
vorlan, hello, binary, goal = sys.argv[1:5]
rounds = [{r["command"]: r["median"] for r in json.load(open(path))["results"]}
          for path in sys.argv[5:]]
true = "/bin/true"
median = {name: statistics.median(r[name] for r in rounds) for name in (vorlan, hello, true)}
files = {vorlan: binary, hello: hello, true: true}
for name, label in ((vorlan, "vorlan version"), (hello, "hello, same libraries"), (true, "/bin/true")):
    size = os.path.getsize(files[name]) / 1e6
    print(f"{label:24} median {median[name] * 1e3:7.3f} ms   {size:6.2f} MB")
mark = {goal: " (goal: at most 1.30x)"}
def ratio(label, top, bottom, key):
    each = sorted(r[top] / r[bottom] for r in rounds)
    print(f"{label:24} {statistics.median(each):.2f}x  (rounds {each[0]:.2f}-{each[-1]:.2f})"
          f"{mark.get(key, '')}")
ratio("vorlan version / hello:", vorlan, hello, "hello")
ratio("vorlan version / true:", vorlan, true, "true")
ratio("hello / true (loader):", hello, true, "")
PY
