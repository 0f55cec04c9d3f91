"""The runs of the peer comparisons in bench/: one run of a program with its
own resource use, and the medians of runs that alternate between programs."""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, cwd):
    """Wall seconds, processor seconds and peak resident KB of one run of
    `command` (its own resource use, from wait4); None on failure."""
    with tempfile.TemporaryFile() as err:
        wall0 = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - wall0
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            err.seek(0)
            sys.stderr.write("%s failed (%d): %s\n" % (command[0], child.returncode,
                                                       err.read().decode(errors="replace")[:300]))
            return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def alternating_medians(programs, cwd, repeat):
    """{name: (wall, cpu, peak KB)} medians of `repeat` runs of each program
    of `programs` (name, command, installed) that is installed; the programs
    take turns, so that a change in the machine's load falls on all of them
    alike. A program not installed is reported as skipped, one that fails
    is left out."""
    present = []
    for name, command, installed in programs:
        if installed:
            present.append((name, command))
        else:
            print("%-8s not installed: skipped" % name)
    runs = {name: [] for name, _ in present}
    for _ in range(repeat):
        for name, command in present:
            if runs[name] is None:
                continue
            run = run_once(command, cwd)
            runs[name] = None if run is None else runs[name] + [run]
    return {name: tuple(statistics.median(r[k] for r in runs[name]) for k in range(3))
            for name, _ in present if runs[name]}
