#!/usr/bin/env python3
"""Checks that each folder of src/ includes only its own headers and those of lower layers.

The layers, lowest first, and the exceptions with their reasons are the tables of
CONTRIBUTING.md ("Include layers"); an include that climbs or crosses a layer and is not
listed there fails, and so does a listed exception that no longer occurs.
Run: tests/repo/check_layers.py [repository root]
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)
LAYER_ROW = re.compile(r"^\|\s*(\d+)\s*\|(.*)\|\s*$")
EXCEPTION_ROW = re.compile(r"^\|\s*`(src/[^`]+)`\s*\|\s*`([a-z_]+)/`\s*\|(.*)\|\s*$")
SOURCES = ("*.h", "*.cpp", "*.h.in")


def read_rules(contributing: pathlib.Path):
    layers, exceptions = {}, {}
    section = None
    for line in contributing.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            section = line.lstrip("#").strip()
            continue
        if section != "Include layers":
            continue
        if match := LAYER_ROW.match(line):
            for folder in re.findall(r"`([a-z_]+)/`", match.group(2)):
                layers[folder] = int(match.group(1))
        elif match := EXCEPTION_ROW.match(line):
            reason = match.group(3).strip()
            if reason:
                exceptions[(match.group(1), match.group(2))] = reason
    return layers, exceptions


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    layers, exceptions = read_rules(root / "CONTRIBUTING.md")
    if not layers:
        print("CONTRIBUTING.md has no table of include layers")
        return 1

    failures, used = [], set()
    for folder in sorted(p for p in (root / "src").iterdir() if p.is_dir()):
        if folder.name not in layers:
            failures.append(f"src/{folder.name}/ has no layer in CONTRIBUTING.md")
            continue
        files = sorted(f for pattern in SOURCES for f in folder.rglob(pattern))
        for file in files:
            relative = file.relative_to(root).as_posix()
            for target in sorted(set(INCLUDE.findall(file.read_text(encoding="utf-8")))):
                if target == folder.name or target not in layers:
                    continue
                if layers[target] < layers[folder.name]:
                    continue
                if (relative, target) in exceptions:
                    used.add((relative, target))
                    continue
                way = "up" if layers[target] > layers[folder.name] else "sideways"
                failures.append(f"{relative} includes {target}/ ({way}, no reason given)")
    for file, target in sorted(set(exceptions) - used):
        failures.append(f"{file} no longer includes {target}/: remove its exception")

    for failure in failures:
        print(failure)
    print(f"{len(layers)} folders in layers, {len(used)} exceptions in use, "
          f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
