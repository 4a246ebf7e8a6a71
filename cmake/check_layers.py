#!/usr/bin/python3
"""Refuse an #include of the shipped C++ code that points up or sideways.

    check_layers.py [SOURCE_DIR]

Reads the layer graph from cmake/layers.txt and every #include of the files
under its parts, and names each include that reaches a header of a target the
including part may not use, or a project header that belongs to no part (a
test's support file, say). Exit status 0 when every include keeps to the graph,
1 when one does not, 2 when the graph itself cannot be read.

The build enforces the same graph through the include directories each target
is given, but only for the headers a translation unit reaches through them; this
check also covers a header that no build of this machine compiles (the Windows
port) and says which edge an include breaks.
"""

import pathlib
import re
import sys

SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class GraphError(Exception):
    pass


def read_graph(path):
    """The parts as (prefix, target) and each target's uses."""
    parts, uses = [], {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) < 3:
            raise GraphError(f"{path}:{number}: a part, its target and its uses ('-' for none)")
        prefix, target, used = line[0], line[1], [] if line[2:] == ["-"] else line[2:]
        parts.append((prefix, target))
        if target in uses and uses[target] != used:
            raise GraphError(f"{path}:{number}: {target} is given other uses than before")
        uses[target] = used
    for target, used in uses.items():
        for name in used:
            if name not in uses:
                raise GraphError(f"{path}: {target} uses {name}, which is no part's target")
    return parts, uses


def part_of(path, parts):
    """The longest part the path starts with, or None."""
    best = None
    for prefix, target in parts:
        if prefix.endswith("/"):
            hit = path.startswith(prefix)
        else:
            hit = path.rsplit(".", 1)[0] == prefix
        if hit and (best is None or len(prefix) > len(best[0])):
            best = (prefix, target)
    return best


def reachable(target, uses):
    """The target and every target it reaches through its uses."""
    seen, stack = set(), [target]
    while stack:
        name = stack.pop()
        if name not in seen:
            seen.add(name)
            stack.extend(uses[name])
    return seen


def check(source):
    parts, uses = read_graph(source / "cmake" / "layers.txt")
    # The project's own top folders: an include naming one of them is the
    # project's, in either form of #include.
    tops = {prefix.split("/", 1)[0] for prefix, _ in parts} | {"tests", "bench"}
    files = set()
    for prefix, _ in parts:
        folder = source / (prefix if prefix.endswith("/") else prefix.rsplit("/", 1)[0])
        files.update(p for p in folder.rglob("*") if p.suffix in SUFFIXES and p.is_file())
    faults = []
    for file in sorted(files):
        name = file.relative_to(source).as_posix()
        own = part_of(name, parts)
        if own is None:
            continue  # a sibling of a file-named part that no part claims
        allowed = reachable(own[1], uses)
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            if header.split("/", 1)[0] not in tops:
                if quoted:
                    faults.append(f'{name}:{number}: "{header}" is not named from the top '
                                  f"of the source tree (folder/file.h)")
                continue  # a system or standard header
            theirs = part_of(header, parts)
            if theirs is None:
                faults.append(f'{name}:{number}: "{header}" belongs to no layer of '
                              f"cmake/layers.txt")
            elif theirs[1] not in allowed:
                faults.append(f'{name}:{number}: "{header}" is {theirs[1]}\'s, which '
                              f"{own[1]} ({own[0]}) does not use")
    return faults


def main(argv):
    source = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent.parent)
    try:
        faults = check(source)
    except GraphError as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer graph of "
              f"cmake/layers.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
