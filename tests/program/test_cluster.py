"""The cluster class as the program runs it: the errors of its constructors
and methods with their exit code, cluster values written to a binary object
file and read back by a second run, and a clustering interrupted by SIGQUIT."""

import os
import select
import signal
import subprocess
import sys
import time

from vunprog import CheckFailure, Sandbox, expect_error_rows, expect_true, main

SETUP = ('shell.info = no; m = matrix(3, 3); m[1] = {0.0, 1.0, 3.0}; '
         'm[2] = {1.0, 0.0, 3.0}; m[3] = {3.0, 3.0, 0.0}; r = {0.0, 1.0, 2.0, 10.0}; '
         'c = cluster(m, "single"); ')

ERRORS = [
    ('cluster(matrix(2, 3))', "square (symmetric) matrix required"),
    ('cluster(matrix(3, 4), "single")', "square (symmetric) matrix required"),
    ('cluster(matrix(3, 3), "nosuch")', "unknown linkage type"),
    ('cluster(matrix(3, 3), "unknown")', "unknown linkage type"),
    ('c.Split(0)', "wrong number of groups for split"),
    ('c.Split(4)', "wrong number of groups for split"),
    ('Split(c, 4)', "wrong number of groups for split"),
    ('c.Centers(0)', "wrong number of groups for split"),
    ('cluster(r, "", 1).Split(2)', "wrong number of groups for split"),
    ('c.DistanceTo(matrix(2))', "size mismatch"),
    ('c.Corr(cluster(r))', "size mismatch"),
    ('c.GKGamma(matrix(3, 3))', "Not suppoorted in this version"),
    ('cluster(r, "", 5)', "requested number of clusters exceeds data size"),
    ('cluster(r, "", -1)', "negative number of clusters"),
    ('cluster("abc")', "unsupported data type"),
    ('cluster({1, 1, 2})', "unsupported data type"),
    ('cluster({{1.0, 2.0}, {3.0}})', "unsupported data type"),
    ('cluster(matrix())', "empty data set"),
    ('cluster(rarray())', "empty data set"),
    ('c.Levels(1)', "wrong arguments in 'Levels'"),
    ('c.Corr(matrix(2, 3))', "wrong arguments in 'Corr'"),
]


def check_errors_end_the_session_with_status_1(program):
    expect_error_rows(program, ERRORS, SETUP)


def check_module_comes_first_in_the_module_list(program):
    # Cluster first, XML last; the SQL back-ends of the build between them.
    result = program.run(["-n", "-e", 'v = Version(); v["Features"]; _CLUSTER_'])
    lines = result.out.split("\n")
    expect_true(result.code == 0 and len(lines) == 3 and lines[0].startswith("_CLUSTER_,")
                and lines[0].endswith(",_XML_") and lines[1] == "1", "module list", result)
    if program.name == "vun_lite":
        expect_true(lines[0] == "_CLUSTER_,_XML_", "module list of vun_lite", result)


WRITE = """shell.info = no
m = matrix(3, 3)
m[1] = {0.0, 1.0, 3.0}
m[2] = {1.0, 0.0, 3.0}
m[3] = {3.0, 3.0, 0.0}
c = cluster(m, "single")
k = cluster({0.0, 1.0, 2.0, 10.0})
cn = c.ExportNewick()
kn = k.ExportNewick()
ct = string(c)
kt = string(k)
write c, k, cn, kn, ct, kt, "clusters"
"""

READ = """shell.info = no
read "clusters.vxb"
c.ExportNewick() == cn
k.ExportNewick() == kn
string(c) == ct
string(k) == kt
c
c.Levels()
k.Levels()
c.Split(2)
"""

READ_OUT = ("yes\nyes\nyes\nyes\n"
            "{Tree: type=cluster, name=Single; ((#0, #1):1.00 , #2):3.00 }\n"
            "{1.000000,3.000000}\n"
            "{1.000000,4.000000,100.000000}\n"
            "{{1,2},{3}}\n")


def check_values_written_and_read_in_a_second_run(program):
    box = Sandbox()
    try:
        box.write("w.vun", WRITE)
        written = program.run(["-n", "w.vun"], box=box)
        expect_true(written.code == 0 and os.path.exists(box.path("work", "clusters.vxb")),
                    "write", written)
        box.write("r.vun", READ)
        result = program.run(["-n", "r.vun"], box=box)
        expect_true(result.code == 0 and result.out.startswith(READ_OUT), "read back", result)
    finally:
        box.remove()


INTERRUPTED = """x = Random(0.0, 1000.0, %d)
k = cluster(x)
"done"
"""


def run_until_interrupted(program, box, points):
    """Clusters `points` values with the progress dots on and sends SIGQUIT
    at the first dot after " Info> Clustering". Returns (signal sent,
    output, exit code)."""
    box.write("i.vun", INTERRUPTED % points)
    proc = subprocess.Popen([program.path, "-n", "i.vun"], cwd=box.work, env=box.env(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out = b""
    sent = False
    deadline = time.time() + 600
    try:
        while time.time() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 1.0)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
            at = out.find(b" Info> Clustering ")
            if not sent and at >= 0 and b"." in out[at + len(b" Info> Clustering "):]:
                proc.send_signal(signal.SIGQUIT)
                sent = True
        proc.wait(timeout=600)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.stderr.close()
    proc.stdout.close()
    if proc.returncode == 99:
        raise CheckFailure("sanitizer report:\n" + err)
    return sent, out.decode("utf-8", "replace"), proc.returncode


def check_sigquit_interrupts_a_clustering(program):
    box = Sandbox()
    try:
        for points in (20000, 80000, 320000):
            sent, text, code = run_until_interrupted(program, box, points)
            interrupted = " Error> clustering interrupted " in text
            if not sent or (not interrupted and code == 0):
                continue  # the clustering ended first: more points
            expect_true(interrupted and code == 1 and "done" not in text,
                        "interrupted run: exit %r, output %r" % (code, text[-400:]))
            return
        raise CheckFailure("every clustering ended before the interrupt")
    finally:
        box.remove()


if __name__ == "__main__":
    sys.exit(main(globals()))
