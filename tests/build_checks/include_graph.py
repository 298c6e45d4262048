#!/usr/bin/env python3
"""The include graph of src/ points one way: no file's #include "..." reaches a layer above its own, and no
files include each other round in a circle. Usage: include_graph.py SRC_DIR

A layer is a folder of src/; the order, lowest first, is LAYERS. A file and the header of the same name (x.cpp
and x.h) are one unit: a cycle through either is a cycle (x.cpp including y.h while y.h includes x.h is one).
An include that names no file under src/ (a system header, the generated build_config.h) is not an edge."""
import os
import re
import sys

# product/ holds the configuration headers the build fills in: below everything, and including nothing of src/.
# pixels/ is the layer of surfaces, pixel memory and averaging, between base and decode, once it has a folder.
# batch/ (tessary-batch's run and its workers) stands on the pipeline alone, below the window layers: the main
# window runs many pictures through it, and it knows nothing of ui/, web/ or app/.
LAYERS = ["product", "win", "base", "pixels", "decode", "pipeline", "batch", "ui", "web", "app"]
SOURCES = (".h", ".hpp", ".cpp", ".c", ".rc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def files_of(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")


def resolve(src, including, name):
    """The file under src/ an include names: from src/ (the include path), else beside the including file."""
    for candidate in (name, os.path.join(os.path.dirname(including), name)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def unit(path):
    return os.path.splitext(path)[0]


def layer(path):
    return path.split("/", 1)[0] if "/" in path else ""


def find_cycle(graph):
    """One cycle of the graph as a list of its nodes (the first repeated at the end), or None."""
    state = {}  # 1: on the path being followed, 2: done
    for start in sorted(graph):
        if state.get(start):
            continue
        path, stack = [start], [iter(sorted(graph[start]))]
        state[start] = 1
        while stack:
            following = next(stack[-1], None)
            if following is None:
                state[path.pop()] = 2
                stack.pop()
            elif state.get(following) == 1:
                return path[path.index(following):] + [following]
            elif not state.get(following):
                state[following] = 1
                path.append(following)
                stack.append(iter(sorted(graph.get(following, ()))))
    return None


def main(src):
    problems = []
    graph = {}
    edges = 0
    for path in files_of(src):
        graph.setdefault(unit(path), set())
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            target = resolve(src, path, name)
            if target is None:
                continue
            edges += 1
            if unit(target) != unit(path):
                graph[unit(path)].add(unit(target))
            here, there = layer(path), layer(target)
            for folder in (here, there):
                if folder not in LAYERS:
                    problems.append("%s: its folder %r is not one of the layers %s" % (path, folder, LAYERS))
            if here in LAYERS and there in LAYERS and LAYERS.index(there) > LAYERS.index(here):
                problems.append("%s includes %s: %s is above %s" % (path, name, there, here))
    cycle = find_cycle(graph)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    for problem in sorted(set(problems)):
        print(problem)
    print("%d includes between files of src/, %d units%s" % (edges, len(graph), "" if problems else ": one way, no cycle"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
