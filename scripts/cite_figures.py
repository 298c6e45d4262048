"""Puts a run's figures into the docs: every "VALUE (LOWEST-HIGHEST) `fig:ID`" (or "VALUE `fig:ID`"; the id may
begin the next line) of the files given is written again with the median and range figures.tsv holds for ID, in
the figure's unit. A cited id the run did not make is left as it is and named.

With --run-line FILE, the text after "The figures cited below: " in a file (up to its paragraph's end) becomes
FILE's line (scripts/bench.sh writes it: the date, the commit, the rounds, the processors, the load).

Usage: python3 scripts/cite_figures.py build/bench/figures.tsv [--run-line FILE] README.md docs/*.md
(scripts/bench.sh --cite runs it after the run.)
"""
import re
import sys
import textwrap

NUMBER = r"[0-9]+(?:\.[0-9]+)?"
CITED = re.compile(r"(?:\*\*)?(" + NUMBER + r")(?: ?(?:x|s|ms|MB))?(?:\*\*)?(?: \(" + NUMBER + "-" + NUMBER +
                   r"\))?(\s)`fig:([a-z0-9][a-z0-9_.-]*)`")


def written(median, spread, unit, rounds):
    value = {"x": f"{median}x", "s": f"{median} s", "ms": f"{median} ms", "MB": f"{median} MB"}.get(unit, median)
    lowest, _, highest = spread.partition("-")
    return value if rounds == "1" or lowest == highest else f"{value} ({spread})"


def main():
    figures = {}
    for line in open(sys.argv[1], encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        if len(fields) >= 7:
            figures[fields[0]] = (fields[1], fields[2], fields[3], fields[6])
    paths = sys.argv[2:]
    run_line = None
    if paths[:1] == ["--run-line"]:
        run_line = open(paths[1], encoding="utf-8").read().strip()
        paths = paths[2:]
    left = set()
    for path in paths:
        text = open(path, encoding="utf-8").read()

        def cite(m):
            figure = m.group(3)
            if figure not in figures:
                left.add(figure)
                return m.group(0)
            return f"{written(*figures[figure])}{m.group(2)}`fig:{figure}`"

        new = CITED.sub(cite, text)
        if run_line is not None:
            new = re.sub(r"(The figures cited below: )(?:.|\n(?!\n))*", 
                         lambda m: textwrap.fill(m.group(1) + run_line, 116), new)
        if new != text:
            open(path, "w", encoding="utf-8").write(new)
    for figure in sorted(left):
        print(f"not in this run: fig:{figure}")


if __name__ == "__main__":
    main()
