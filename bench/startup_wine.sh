#!/usr/bin/env bash
# Start-up cost of `vorlan.exe version` under wine against a C++ hello.exe
# built by the same mingw-w64 compiler with the artifact's flags (-static,
# the same optimisation and sections). Both run in one prefix, warmed and
# kept up by a persistent wineserver, so that the times are the programs'
# own and not wine's first boot. Prints the sizes, the median times and
# their ratio, for each executable given.
# Usage: bench/startup_wine.sh [vorlan.exe...]
#        (default build/windows-amd64/vorlan.exe, built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

exes=("$@")
if [[ ${#exes[@]} -eq 0 ]]; then
  exes=(build/windows-amd64/vorlan.exe)
  [[ -f ${exes[0]} ]] || scripts/build windows-amd64 >/dev/null
fi
for exe in "${exes[@]}"; do
  [[ -f $exe ]] || { echo "startup_wine: no $exe" >&2; exit 1; }
done

bench=build/windows-amd64/bench-wine
mkdir -p "$bench"
cat >"$bench/hello.cc" <<'CC'
#include <cstdio>
int main() { return std::fputs("hello v0.2.0\n", stdout) < 0; }
CC
x86_64-w64-mingw32-g++-posix -std=c++23 -O2 -DNDEBUG -ffunction-sections -fdata-sections \
  "$bench/hello.cc" -o "$bench/hello.exe" -static -Wl,--gc-sections -s

# The prefix as the tests make it (cmake/wine-run); Debian's wine64 loader
# itself rather than the shell script in front of it, whose cost both
# programs would pay.
export WINEPREFIX=$root/$bench/wine-prefix
cmake/wine-run "$bench/hello.exe" >/dev/null
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=$WINEPREFIX/unix-home
unset DISPLAY WAYLAND_DISPLAY
loader=$(command -v wine)
[[ -x /usr/lib/wine/wine64 ]] && export WINELOADER=/usr/lib/wine/wine64 && loader=$WINELOADER

# wine-run leaves the prefix's server up for minutes, through the whole
# measurement; it goes when the measurement ends.
trap 'wineserver -k 2>/dev/null || true' EXIT

commands=("$bench/hello.exe")
for exe in "${exes[@]}"; do commands+=("$exe version"); done
runs=()
for command in "${commands[@]}"; do runs+=("$loader $command"); done
# Without address randomisation, as cmake/wine-run starts wine, and for
# the same reason.
norandom=()
setarch -R true 2>/dev/null && norandom=(setarch -R)
"${norandom[@]}" hyperfine -N --warmup 10 --runs 100 --export-json "$bench/startup.json" "${runs[@]}" >/dev/null

python3 - "$bench/startup.json" "$loader" "${commands[@]}" <<'PY'
import json, os, sys
path, loader, hello, *exes = sys.argv[1:]
median = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
base = median[f"{loader} {hello}"]
print(f"{'hello.exe':44} median {base * 1e3:7.2f} ms   {os.path.getsize(hello) / 1e6:5.2f} MB")
for command in exes:
    exe = command.split()[0]
    time = median[f"{loader} {command}"]
    print(f"{exe + ' version':44} median {time * 1e3:7.2f} ms   {os.path.getsize(exe) / 1e6:5.2f} MB"
          f"   {time / base:.2f}x hello")
PY
