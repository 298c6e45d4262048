"""Every figure the docs cite (`fig:ID` in README.md and docs/*.md) is one that a bench of scripts/bench.sh's run
makes, so a figure in the docs without a bench behind it fails here. Not a timing test: nothing is run.

The benches are the scripts scripts/bench.sh lists; each makes its figures with tessary_figure or
tessary_figure_summary (scripts/lib.sh), whose first word is the id, written with the bench's name first and
often with shell variables in it ("$key.ratio", "road.$size.load"). A variable the script assigns (key=heic.x) is
put in as assigned; any other stands for one word of the id (letters, digits, '_' or '-', no dot).

Usage: python3 figure_ids_check.py SOURCE_ROOT
"""
import glob
import os
import re
import sys

ID = re.compile(r"`fig:([a-z0-9][a-z0-9_.-]*)`")
WORD = "[a-z0-9_-]+"


def benches(root):
    """(name, script) of every bench scripts/bench.sh runs."""
    text = open(os.path.join(root, "scripts", "bench.sh"), encoding="utf-8").read()
    block = re.search(r"^BENCHES=\((.*?)^\)", text, re.S | re.M)
    if not block:
        raise SystemExit("scripts/bench.sh: no BENCHES=( ... ) list")
    found = re.findall(r'^\s*"([a-z0-9_]+)\s+(bench/\S+\.sh)\s', block.group(1), re.M)
    if not found:
        raise SystemExit("scripts/bench.sh: its BENCHES list names no bench")
    return found


def shell_word(word):
    """The word as written, without its quotes."""
    if len(word) >= 2 and word[0] == word[-1] and word[0] in "\"'":
        return word[1:-1]
    return word


def templates(script_text):
    """Every figure id the script writes, as a regular expression."""
    script_text = "\n".join(line for line in script_text.splitlines() if not line.lstrip().startswith("#"))
    assigned = {}
    for name, value in re.findall(r"^\s*(?:local\s+|export\s+)?([A-Za-z_][A-Za-z0-9_]*)=(\"[^\"]*\"|'[^']*'|[^\s;(]+)",
                                  script_text, re.M):
        assigned.setdefault(name, set()).add(shell_word(value))
    # Arrays of plain words (SIZES=(a b c)) and tables (declare -A KEY=([x]=a [y]=b)): their values.
    arrays = {}
    for name, body in re.findall(r"\b([A-Za-z_][A-Za-z0-9_]*)=\(([^)]*)\)", script_text):
        if "[" in body:
            values = re.findall(r"\[[^\]]+\]=(\"[^\"]*\"|[^\s)]+)", body)
        else:
            values = body.split()
        values = [shell_word(v) for v in values]
        if values and all("$" not in v for v in values):
            arrays.setdefault(name, set()).update(values)
    # A loop's variable takes the loop's words: for s in a b c; for size in "${SIZES[@]}".
    for name, words in re.findall(r"\bfor\s+([A-Za-z_][A-Za-z0-9_]*)\s+in\s+([^;\n]+?)\s*;\s*do\b", script_text):
        values = []
        for word in words.split():
            word = shell_word(word)
            listed = re.fullmatch(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\[@\]\}", word)
            if listed and listed.group(1) in arrays:
                values.extend(arrays[listed.group(1)])
            elif "$" in word:
                values = None
                break
            else:
                values.append(word)
        if values:
            assigned.setdefault(name, set()).update(values)
    variable = re.compile(r"\$\{([A-Za-z_][A-Za-z0-9_]*)[^}]*\}|\$([A-Za-z_][A-Za-z0-9_]*)")

    def expand(text, depth=0):
        """Every spelling of the text as a regular expression, the script's own assignments put in."""
        out = [""]
        at = 0
        for m in variable.finditer(text):
            literal = re.escape(text[at:m.start()])
            name = m.group(1) or m.group(2)
            whole = m.group(0)
            # ${NAME} alone (not ${NAME[..]}, ${NAME%..}) and $NAME are the variable's value when the script
            # assigns it.
            plain = whole in ("$" + name, "${" + name + "}")
            looked_up = re.fullmatch(r"\$\{[A-Za-z_][A-Za-z0-9_]*\[[^\]@]+\]\}", whole)
            if plain and name in assigned and depth < 3:
                options = [o for value in sorted(assigned[name]) for o in expand(value, depth + 1)]
            elif looked_up and name in arrays:
                options = [re.escape(value) for value in sorted(arrays[name])]
            else:
                options = [WORD]
            out = [o + literal + option for o in out for option in options]
            at = m.end()
        return [o + re.escape(text[at:]) for o in out]

    found = []
    for word in re.findall(r"\btessary_figure(?:_summary)?\s+(\"[^\"]*\"|'[^']*'|[^\s;|&)]+)", script_text):
        for pattern in expand(shell_word(word)):
            found.append((shell_word(word), re.compile(pattern + r"\Z")))
    return found


def main():
    root = os.path.abspath(sys.argv[1])
    failures = []
    made = {}  # bench name -> [(template as written, pattern)]
    for name, script in benches(root):
        path = os.path.join(root, script)
        if not os.path.isfile(path):
            failures.append(f"scripts/bench.sh names {script}, which is missing")
            continue
        made[name] = templates(open(path, encoding="utf-8").read())
        for written, _ in made[name]:
            if not written.startswith(name + ".") and not re.match(r"\$\{?[A-Za-z_]", written):
                failures.append(f"{script}: the figure id {written} does not begin with its bench's name ({name}.)")
    documents = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    cited = 0
    for document in documents:
        if not os.path.isfile(document):
            continue
        for number, line in enumerate(open(document, encoding="utf-8"), 1):
            for figure in ID.findall(line):
                cited += 1
                bench = figure.split(".")[0]
                where = f"{os.path.relpath(document, root)}:{number}"
                if bench not in made:
                    failures.append(f"{where}: fig:{figure}: no bench named {bench} in scripts/bench.sh")
                elif not any(pattern.match(figure) for _, pattern in made[bench]):
                    failures.append(f"{where}: fig:{figure}: bench {bench} makes no such figure")
    if cited == 0:
        failures.append("docs/performance.md and the other docs cite no figure (`fig:ID`)")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{cited} figures cited, each made by a bench of scripts/bench.sh")
    return 0


if __name__ == "__main__":
    sys.exit(main())
