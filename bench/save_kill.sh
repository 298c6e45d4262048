#!/usr/bin/env bash
# Kills the real tessary-batch.exe (SIGKILL, as a crash or a power cut would stop it) at random moments while it
# re-makes one set, KILLS times, and prints a tally of what each kill left. Two pictures of the same name take
# turns, so the old set and the new one differ in every file. A third of the kills fall at a random moment of
# the whole run; a third are aimed at the writing of the new files (0-40 ms after the first temporary file
# appears), a third at the moves (0-30 ms after the journal appears). After each kill every name of the set is
# checked: missing, a whole file of one of the two sets, or anything else (a damaged file). The next run saves
# into the same folder, so it first finishes or undoes what the kill left; one last run that is not killed must
# leave exactly the nine files of its picture. Then as many kills of runs that make the set where there is none
# (its folder removed before each): the set's folder must be whole or not there, and the last run must clear what
# the kills left beside it.
# Not a test (it takes minutes and depends on timing). Usage: bash bench/save_kill.sh [KILLS] (default 60)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

KILLS=${1:-60}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/save-kill}

tessary_bench_start tessary-batch

IM=$(command -v convert-im6.q16 || command -v /usr/bin/convert || command -v convert)
rm -rf "$WORK"
mkdir -p "$WORK/pictures"
"$IM" -size 640x960 gradient:'#d08040-#2050c0' -seed 1 -attenuate 0.5 +noise Gaussian "$WORK/a.jpg"
"$IM" -size 640x960 gradient:'#30a050-#e0e020' -seed 2 -attenuate 0.5 +noise Gaussian "$WORK/b.jpg"

python3 - "$KILLS" "$WORK" "$TESSARY_BUILD/tessary-batch.exe" <<'PY'
import os, re, random, shutil, signal, statistics, subprocess, sys, time

kills, work, exe = int(sys.argv[1]), sys.argv[2], sys.argv[3]
out = os.path.join(work, "out")
picture = os.path.join(work, "pictures", "photo.jpg")
folder = os.path.join(out, "photo.jpg")
names = ["top.jpg"] + [f"bottom{k}.jpg" for k in range(1, 9)]
windows = lambda path: "Z:" + path.replace("/", "\\")
command = ["wine", exe, "--out", windows(out), windows(picture)]
random.seed(int(os.environ.get("SEED", "19")))

def run(kill_after=None, aimed=None):
    """Runs the tool once; with kill_after, kills it then (aimed: that long after a file of the name aimed at
    appears in the set's folder)."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    if kill_after is not None:
        if aimed:
            while process.poll() is None:
                try:
                    if any(n.endswith(aimed) for n in os.listdir(folder)):
                        break
                except FileNotFoundError:
                    pass
                time.sleep(0.0005)
        time.sleep(kill_after)
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()
            return "killed", time.monotonic() - started
    process.wait()
    return ("finished" if process.returncode == 0 else f"failed ({process.returncode})"), time.monotonic() - started

def files():
    """The folder's files a moment after a run ended (Wine closes a killed program's files just after it)."""
    time.sleep(0.3)
    found = {}
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        try:
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
        except FileNotFoundError:
            pass
    return found

def use(which):
    shutil.copyfile(os.path.join(work, which + ".jpg"), picture)

# The two sets, each made by a run that is not killed; the time of a whole run.
reference, times = {}, []
for which in ["a", "b", "a", "b"]:
    use(which)
    outcome, seconds = run()
    assert outcome == "finished", outcome
    reference[which] = files()
    assert sorted(reference[which]) == sorted(names), sorted(reference[which])
    times.append(seconds)
whole_run = statistics.median(times)
wholes = [reference["a"], reference["b"]]

tally = {"killed": 0, "finished before the kill": 0, "failed": 0,
         "sets with a file missing": 0, "sets with a damaged file": 0,
         "sets mixed old and new (finished by the next run)": 0, "sets whole": 0}
missing_files = damaged_files = 0
leftovers_max = 0
leftover_kinds = set()
for i in range(kills):
    which = "b" if i % 2 == 0 else "a"
    use(which)
    aimed = [None, ".new", ".journal"][i % 3]
    delay = {None: random.uniform(0, whole_run * 1.1), ".new": random.uniform(0, 0.04),
             ".journal": random.uniform(0, 0.03)}[aimed]
    outcome, _ = run(delay, aimed)
    if outcome == "killed":
        tally["killed"] += 1
    elif outcome == "finished":
        tally["finished before the kill"] += 1
    else:
        tally["failed"] += 1
    now = files()
    missing = [n for n in names if n not in now]
    damaged = [n for n in names if n in now and all(now[n] != whole[n] for whole in wholes)]
    missing_files += len(missing)
    damaged_files += len(damaged)
    leftovers = [n for n in now if n not in names]
    leftovers_max = max(leftovers_max, len(leftovers))
    leftover_kinds.update(re.sub(r"\d+-\d+", "P-N", re.sub(r"bottom\d", "bottomK", n)) for n in leftovers)
    if missing:
        tally["sets with a file missing"] += 1
    elif damaged:
        tally["sets with a damaged file"] += 1
    elif any(all(now[n] == whole[n] for n in names) for whole in wholes):
        tally["sets whole"] += 1
    else:
        tally["sets mixed old and new (finished by the next run)"] += 1

use("a")
outcome, _ = run()
final = files()
print(f"{kills} runs of tessary-batch re-making one set, killed at random moments "
      f"(a whole run: {whole_run:.2f} s; two kills in three aimed at the save):")
for key, value in tally.items():
    print(f"  {key}: {value}")
print(f"  files missing in all: {missing_files}, damaged: {damaged_files}")
print(f"  most files beside the nine after a kill: {leftovers_max} ({', '.join(sorted(leftover_kinds)) or 'none'})")
clean = outcome == "finished" and final == reference["a"]
print(f"  the last run, not killed: {outcome}; the folder holds "
      + ("exactly its nine files" if clean else f"{sorted(final)}"))

# A first set (no folder of the set's name yet), killed as often again: it is made in a folder beside its own and
# moved in whole, so after a kill the set's folder is there whole or not at all. Its folder is removed after each
# run so that the next is a first set again; what a killed run left beside it stays for the next run to clear.
working = folder + ".tessary-save"
first_tally = {"killed": 0, "finished before the kill": 0, "failed": 0, "no set": 0, "set whole": 0,
               "set not whole": 0, "left beside it (cleared by the next run)": 0}
for i in range(kills):
    shutil.rmtree(folder, ignore_errors=True)
    which = "b" if i % 2 == 0 else "a"
    use(which)
    aimed = [None, ".tessary-save"][i % 2]
    delay = random.uniform(0, whole_run * 1.1) if aimed is None else random.uniform(0, 0.03)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if aimed:
        while process.poll() is None and not os.path.isdir(working):
            time.sleep(0.0005)
    time.sleep(delay)
    if process.poll() is None:
        process.send_signal(signal.SIGKILL)
        process.wait()
        first_tally["killed"] += 1
    else:
        first_tally["finished before the kill" if process.returncode == 0 else "failed"] += 1
    now = files()
    if not os.path.isdir(folder):
        first_tally["no set"] += 1
    elif now == reference[which]:
        first_tally["set whole"] += 1
    else:
        first_tally["set not whole"] += 1
    if os.path.exists(working):
        first_tally["left beside it (cleared by the next run)"] += 1
shutil.rmtree(folder, ignore_errors=True)
use("a")
first_outcome, _ = run()
beside = sorted(n for n in os.listdir(out) if n != os.path.basename(folder))
first_clean = first_outcome == "finished" and files() == reference["a"] and not beside
print(f"{kills} runs of tessary-batch making a first set, killed at random moments (one kill in two aimed at its "
      f"working folder's appearing):")
for key, value in first_tally.items():
    print(f"  {key}: {value}")
print(f"  the last run, not killed: {first_outcome}; " + ("the set whole, nothing beside it" if first_clean
                                                          else f"beside the set: {beside}"))
sys.exit(0 if clean and first_clean and missing_files == 0 and damaged_files == 0 and first_tally["set not whole"] == 0
         else 1)
PY
