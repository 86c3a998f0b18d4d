#!/usr/bin/env python3
"""Fails an #include "X/..." that runs against the module layers.

Layers, lowest first; a module includes its own layer and those below:
  base; os; files, profile, httpx, crypto, json;
  ui, codex, catalog, plugin, selfupdate; app; cli.
Modules of one layer may include each other, but not in a circle.
Inside selfupdate the rooms stand apart: release/ and replacement/
include only themselves, download/ itself, release/ and the client at the
top of the module, which may include every room.
Test files (*_test.cc and what lies in testing/ folders) may also include
tests/support/. tools/ and bench/ may include anything below cli, and
tests/support/; fuzz/ may include any module; tests/ anything. The settings
header vorlan/build_settings.h is allowed everywhere.
"""
import re
import sys

LAYERS = {
    "base": 0,
    "os": 1,
    "files": 2, "profile": 2, "httpx": 2, "crypto": 2, "json": 2,
    "ui": 3, "codex": 3, "catalog": 3, "plugin": 3, "selfupdate": 3,
    "app": 4,
    "cli": 5,
}
TOP = max(LAYERS.values())
# The rooms of a module (its sub-folders), each with the other rooms it may
# include; "" is the top of the module.
ROOMS = {
    "selfupdate": {
        "release": set(),
        "replacement": set(),
        "download": {"release", ""},
    },
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST_FILE = re.compile(r'_test\.cc$|/testing/')


def room(path, module):
    """The room of `module` that `path` (under src/ or not) lies in; "" for its top."""
    parts = path.split("/")
    if parts[0] == "src":
        parts = parts[1:]
    if parts[0] != module or len(parts) < 3 or parts[1] not in ROOMS[module]:
        return ""
    return parts[1]


def room_reason(source, target, module):
    """None when the rooms of `module` allow `source` to include `target`."""
    if module not in ROOMS:
        return None
    here, there = room(source, module), room(target, module)
    if here == "" or there == here or there in ROOMS[module][here]:
        return None
    return f"{module}/{here or '.'} may not include {module}/{there or '.'}"


def allowed(source, target):
    """None when `source` may include `target`, else the reason it may not."""
    if target == "vorlan/build_settings.h":
        return None
    head = target.split("/", 1)[0]
    if "/" not in target:
        return None  # a header beside the file or a library's own
    top = source.split("/", 1)[0]
    if top == "tests":
        return None
    if head in LAYERS:
        if top == "src":
            module = source.split("/")[1]
            if LAYERS[head] > LAYERS[module]:
                return f"{module} (layer {LAYERS[module]}) may not include {head} (layer {LAYERS[head]})"
            if head == module:
                return room_reason(source, target, module)
            return None
        if top in ("tools", "bench") and LAYERS[head] >= TOP:
            return f"{top}/ may include only what lies below {head}"
        return None
    if target.startswith("tests/support/"):
        if top in ("tools", "bench") or (top == "src" and TEST_FILE.search(source)):
            return None
        return "only tests, tools and benchmarks may include tests/support/"
    if head == "tools" and top == "tools":
        return None
    if head == "fuzz" and top == "fuzz":
        return None
    return f"{head}/ is not a module this file may include"


def circles(edges):
    """The module cycles in `edges` (module -> set of modules it includes)."""
    found, state = [], {}

    def visit(module, trail):
        state[module] = "open"
        for target in sorted(edges.get(module, ())):
            if state.get(target) == "open":
                found.append(trail[trail.index(target):] + [target])
            elif target not in state:
                visit(target, trail + [target])
        state[module] = "done"

    for module in sorted(edges):
        if module not in state:
            visit(module, [module])
    return found


def main(paths):
    failures = 0
    edges = {}
    for path in paths:
        top = path.split("/", 1)[0]
        if top not in ("src", "tests", "tools", "bench", "fuzz"):
            continue
        if top == "src":
            parts = path.split("/")
            if len(parts) < 3 or parts[1] not in LAYERS:
                print(f"{path}: src/{parts[1]} has no layer in scripts/lint_layers.py", file=sys.stderr)
                failures += 1
                continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                reason = allowed(path, match.group(1))
                head = match.group(1).split("/", 1)[0]
                if top == "src" and head in LAYERS and head != path.split("/")[1]:
                    edges.setdefault(path.split("/")[1], set()).add(head)
                if reason:
                    print(f'{path}:{number}: #include "{match.group(1)}": {reason}', file=sys.stderr)
                    failures += 1
    for circle in circles(edges):
        print(f"modules include each other: {' -> '.join(circle)}", file=sys.stderr)
        failures += 1
    if failures:
        print(f"lint: {failures} include(s) against the module layers", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
