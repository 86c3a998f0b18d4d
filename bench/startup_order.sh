#!/usr/bin/env bash
# Writes cmake/linux-startup-order.txt, the symbols that the start-up of
# `vorlan version` and `vorlan --help` touches (code and data, in the order
# first touched), for lld to place side by side in the Linux release
# artifacts (cmake/StartupLayout.cmake). Run it again when the start-up path
# changes much; a stale list only costs speed. Needs valgrind.
# Usage: bench/startup_order.sh   (builds the linux-amd64 artifact with its
#        symbols in build/startup-order)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v valgrind >/dev/null || { echo "startup_order: needs valgrind" >&2; exit 1; }

build=build/startup-order
# The artifact's flags without -s: the names are what this is for.
cmake --preset linux-amd64 -B "$build" \
  -DCMAKE_EXE_LINKER_FLAGS="-no-pie -Wl,--gc-sections" >/dev/null
cmake --build "$build" --target vorlan -j5 >/dev/null

traces=()
for args in version --help; do
  trace=$build/startup-trace-${args#--}.txt
  # Every instruction fetch and data access, one address per line.
  valgrind --tool=lackey --trace-mem=yes --log-file="$trace" "$build/vorlan" "$args" >/dev/null
  traces+=("$trace")
done

symbols=$build/startup-symbols.txt
nm --defined-only --print-size --numeric-sort "$build/vorlan" >"$symbols"
python3 - "$symbols" "${traces[@]}" >cmake/linux-startup-order.txt <<'PY'
import bisect, re, sys

# Sized symbols of the executable: start, end, name.
starts, ends, names = [], [], []
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 4:
        start = int(parts[0], 16)
        starts.append(start)
        ends.append(start + int(parts[1], 16))
        names.append(parts[3])

access = re.compile(r"^(?:I | [LSM]) ([0-9a-f]+),")
seen = set()
for path in sys.argv[2:]:
    with open(path) as trace:
        for line in trace:
            match = access.match(line)
            if not match:
                continue
            address = int(match.group(1), 16)
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < ends[i] and names[i] not in seen:
                seen.add(names[i])
                print(names[i])
PY
echo "startup_order: $(wc -l <cmake/linux-startup-order.txt) symbols in cmake/linux-startup-order.txt"
