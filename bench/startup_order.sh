#!/usr/bin/env bash
# Writes cmake/linux-startup-order.txt, what the start-up of `vorlan version`
# and `vorlan --help` touches (code and data, in the order first touched),
# for lld to place side by side in the Linux release artifacts
# (cmake/StartupLayout.cmake). Run it when the artifact's check
# artifact_startup_order fails, or when the start-up path has changed much.
# Needs valgrind (scripts/setup --release).
# Usage: bench/startup_order.sh   (builds the linux-amd64 artifact, whose
#        link map names what the trace touches)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v valgrind >/dev/null || { echo "startup_order: needs valgrind: run scripts/setup --release" >&2; exit 1; }

build=build/linux-amd64
scripts/build linux-amd64 >/dev/null

traces=()
for args in version --help; do
  trace=$build/startup-trace-${args#--}.txt
  # Every instruction fetch and data access, one address per line.
  valgrind --tool=lackey --trace-mem=yes --log-file="$trace" "$build/vorlan" "$args" >/dev/null
  traces+=("$trace")
done
cmake/startup-order write "$build/vorlan.map" "${traces[@]}" >cmake/linux-startup-order.txt
echo "startup_order: $(wc -l <cmake/linux-startup-order.txt) names in cmake/linux-startup-order.txt"
