#!/usr/bin/env python3
"""Compares the fetch of a large SQL result by vun_my with its peers:

  vun_my   ConnectMysql, ExecSql of the select, the query table made into a
           table (table(q)) and its row count printed (Length)
  mariadb  the command-line client: mariadb --batch --quick -e SELECT
           > /dev/null (its output lines counted apart)
  MySQLdb  Debian's python3 with python3-mysqldb: cursor.execute and
           fetchall, len of the rows

and the read of one integer field:

  vun_my field   the field i of dbtable("bench_peers") made an integer
                 array (iarray) and its element count printed (Nof)
  mariadb field  mariadb --batch --quick -e "select i from bench_peers"

The table bench_peers (int, bigint, double, varchar, datetime) is filled
with N rows from seq_1_to_N on the private server of the SQL tests (started
here through tests/db/mariadb_server.py unless VUN_SQL_* name one). The
programs run in turn, R rounds; the counts are checked to agree, and the
median wall time, the median processor time (user + system of the program
alone, the server's work not counted) and the ratios vun_my / peer of both
are printed. On a busy machine the processor time is the steadier of the
two. It measures; it passes or fails nothing.

usage: sql_peers.py [--vun PATH] [-n N] [--repeat R]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "tests", "db", "mariadb_server.py")
SYSTEM_PYTHON = "/usr/bin/python3"
SELECT = "select i, b, r, s, d from bench_peers"
FIELD_SELECT = "select i from bench_peers"


def server_env(state):
    if os.environ.get("VUN_SQL_PORT"):
        return dict(os.environ), None
    subprocess.run([sys.executable, FIXTURE, "start", state], check=True,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([sys.executable, FIXTURE, "exec", state, "--", "env"],
                         stdout=subprocess.PIPE, text=True)
    if out.returncode == 77:
        print("mariadb-server not installed: run scripts/deps.sh")
        sys.exit(0)
    env = dict(os.environ)
    for line in out.stdout.splitlines():
        if line.startswith("VUN_SQL_"):
            key, value = line.split("=", 1)
            env[key] = value
    return env, state


def client_args(env):
    return ["mariadb", "--no-defaults", "-h", env["VUN_SQL_HOST"], "-P", env["VUN_SQL_PORT"],
            "-u", env["VUN_SQL_USER"], "-p" + env["VUN_SQL_PASSWORD"],
            env["VUN_SQL_DATABASE"]]


def fill(env, n):
    sql = ("drop table if exists bench_peers; create table bench_peers (i int, b bigint, "
           "r double, s varchar(40), d datetime); insert into bench_peers select seq, "
           "seq * 4294967296, seq / 7, concat('row ', seq), '2020-01-01' + interval seq "
           "second from seq_1_to_%d" % n)
    subprocess.run(client_args(env) + ["-e", sql], check=True)


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args, env, stdout=subprocess.PIPE):
    """Wall time, processor time and output of one run of `args`."""
    start = time.perf_counter()
    cpu_start = child_cpu()
    done = subprocess.run(args, env=env, stdout=stdout, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    cpu = child_cpu() - cpu_start
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], done.stderr))
    return (elapsed, cpu), done.stdout


def run_vun(vun, env, folder):
    script = os.path.join(folder, "fetch.vun")
    with open(script, "w") as f:
        f.write('ConnectMysql(db, Getenv("VUN_SQL_HOST"), Getenv("VUN_SQL_DATABASE"), '
                'Getenv("VUN_SQL_USER"), Getenv("VUN_SQL_PASSWORD"), '
                'integer(Getenv("VUN_SQL_PORT")))\n')
        f.write('q = ExecSql("%s")\n' % SELECT)
        f.write("t = table(q)\n")
        f.write("Length(t)\n")
        f.write("quit\n")
    measured, out = timed([os.path.abspath(vun), "-n", script], env)
    return measured, int(out.split()[-1])


def run_vun_field(vun, env, folder):
    script = os.path.join(folder, "field.vun")
    with open(script, "w") as f:
        f.write('ConnectMysql(db, Getenv("VUN_SQL_HOST"), Getenv("VUN_SQL_DATABASE"), '
                'Getenv("VUN_SQL_USER"), Getenv("VUN_SQL_PASSWORD"), '
                'integer(Getenv("VUN_SQL_PORT")))\n')
        f.write('t = dbtable("bench_peers")\n')
        f.write('a = iarray(t[{"i"}]["i"])\n')
        f.write("Nof(a)\n")
        f.write("quit\n")
    measured, out = timed([os.path.abspath(vun), "-n", script], env)
    return measured, int(out.split()[-1])


def run_mariadb(env, select=SELECT):
    measured, _ = timed(client_args(env) + ["--batch", "--quick", "-e", select], env,
                       stdout=subprocess.DEVNULL)
    _, out = timed(client_args(env) + ["--batch", "--quick", "--skip-column-names", "-e",
                                       "select count(*) from bench_peers"], env)
    return measured, int(out.split()[0])


def run_mysqldb(env):
    code = ("import os, MySQLdb\n"
            "c = MySQLdb.connect(host=os.environ['VUN_SQL_HOST'], "
            "port=int(os.environ['VUN_SQL_PORT']), user=os.environ['VUN_SQL_USER'], "
            "passwd=os.environ['VUN_SQL_PASSWORD'], db=os.environ['VUN_SQL_DATABASE'])\n"
            "k = c.cursor()\n"
            "k.execute(%r)\n"
            "print(len(k.fetchall()))\n" % SELECT)
    measured, out = timed([SYSTEM_PYTHON, "-c", code], env)
    return measured, int(out.split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vun", default=os.path.join(HERE, "..", "build", "vun_my"))
    parser.add_argument("-n", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="vunsqlpeers.")
    env, state = server_env(os.path.join(folder, "state"))
    try:
        fill(env, args.n)
        runs = {"vun_my": lambda: run_vun(args.vun, env, folder),
                "mariadb": lambda: run_mariadb(env),
                "MySQLdb": lambda: run_mysqldb(env),
                "vun_my field": lambda: run_vun_field(args.vun, env, folder),
                "mariadb field": lambda: run_mariadb(env, FIELD_SELECT)}
        times = {name: [] for name in runs}
        skipped = set()
        # Alternating runs, so that a change in the machine's load reaches
        # every program alike.
        for _ in range(args.repeat):
            for name, run in runs.items():
                if name in skipped:
                    continue
                try:
                    measured, count = run()
                    if count != args.n:
                        raise RuntimeError("%s counted %d rows, not %d" % (name, count, args.n))
                    times[name].append(measured)
                except (OSError, RuntimeError, ValueError, IndexError) as e:
                    print("%-13s skipped: %s" % (name, e))
                    skipped.add(name)
        median = {name: (statistics.median(t[0] for t in runs_of),
                         statistics.median(t[1] for t in runs_of))
                  for name, runs_of in times.items() if name not in skipped and runs_of}
        print("median of %d runs: wall and processor time" % args.repeat)
        for name, (wall, cpu) in median.items():
            ratio = ""
            ours = "vun_my field" if name.endswith(" field") else "vun_my"
            if name != ours and ours in median:
                ratio = "  %s / %s = %.2f wall, %.2f processor" % (
                    ours, name, median[ours][0] / wall, median[ours][1] / cpu)
            print("%-13s %8.3f s %8.3f s%s" % (name, wall, cpu, ratio))
    finally:
        if state is not None:
            subprocess.run([sys.executable, FIXTURE, "stop", state], stdout=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
