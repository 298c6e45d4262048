#!/usr/bin/env python3
"""Each program file stands alone: it imports only DLLs that every Windows has (no MinGW runtime, no JPEG
library beside it), whether at its start (its import table) or when it first calls into them (delay-loaded
DLLs, and any a program names to load itself: every DLL name among its strings). Usage:
imports_check.py OBJDUMP EXE..."""
import re
import subprocess
import sys

SYSTEM = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msimg32.dll",
          "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll", "windowscodecs.dll",
          "ws2_32.dll", "psapi.dll", "uxtheme.dll", "shlwapi.dll"}

objdump, programs = sys.argv[1], sys.argv[2:]
failed = False
for program in programs:
    dump = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    imports = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
    with open(program, "rb") as f:
        named = {m.group(1).decode().lower() for m in re.finditer(rb"([A-Za-z0-9_.-]+\.dll)\x00", f.read(), re.I)}
    foreign = sorted((imports | named) - SYSTEM)
    print("%s imports %s" % (program, ", ".join(sorted(imports))))
    if named - imports:
        print("  and loads when needed %s" % ", ".join(sorted(named - imports)))
    if foreign:
        print("  not a system DLL: %s" % ", ".join(foreign))
        failed = True
    if not imports:
        print("  no imports found: not a Windows program?")
        failed = True
sys.exit(1 if failed else 0)
