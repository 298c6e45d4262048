#!/usr/bin/env python3
"""Each program file stands alone: it imports only DLLs that every Windows has (no MinGW runtime, no JPEG
library beside it). Usage: imports_check.py OBJDUMP EXE..."""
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
    foreign = sorted(imports - SYSTEM)
    print("%s imports %s" % (program, ", ".join(sorted(imports))))
    if foreign:
        print("  not a system DLL: %s" % ", ".join(foreign))
        failed = True
    if not imports:
        print("  no imports found: not a Windows program?")
        failed = True
sys.exit(1 if failed else 0)
