"""The Oracle module of the full program: its symbols and setting, the
start without the client library, and connections, statements, transactions
and cursors through the fake client library (tests/db/fakeoci), which
answers from a scenario file and logs every call.

Run as: test_oracle.py PROGRAM FAKE_CLIENT_LIBRARY"""

import os
import subprocess
import sys

from vunprog import Sandbox, expect, expect_true, main

FAKE = None

GOODS = ("column ID 2 38\ncolumn NAME 1 0\ncolumn PRICE 2 10\n"
         "row 1\tapple\t1.5\nrow 2\tpear\t2.25\nrow 3\tcherry\t\\N\n")


def run_fake(program, code, scenario=GOODS):
    """Runs `code` under -n -e with the fake client; (result, log lines)."""
    box = Sandbox()
    try:
        scenario_path = box.write("scenario.txt", scenario)
        log_path = box.path("calls.log")
        env = {"VUN_ORACLE_CLIENT": FAKE, "VUN_FAKEOCI_SCENARIO": scenario_path,
               "VUN_FAKEOCI_LOG": log_path}
        result = program.run(["-n", "-e", code], box=box, env=env)
        lines = []
        if os.path.exists(log_path):
            with open(log_path, encoding="latin-1") as f:
                lines = f.read().splitlines()
        return result, lines
    finally:
        box.remove()


def starting(lines, prefix):
    return [line for line in lines if line.startswith(prefix)]


CONNECT = 'ConnectOracle(db, "orcl", "scott", "tiger"); '


def check_module_symbols(program):
    result = program.run(["-n", "-e", 'print _ORACLE_; print oracle.LongLength; '
                                      'print Version()["Features"]'],
                         env={"VUN_ORACLE_CLIENT": "/nonexistent.so"})
    expect(result, out="1 \n7000 \n_CLUSTER_,_MYSQL_,_ORACLE_,_XML_ \n")


def check_other_programs_lack_the_module(program):
    """vun_my and vun_lite, built beside vun, have no Oracle module."""
    folder = os.path.dirname(program.path)
    for name in ("vun_my", "vun_lite"):
        other = os.path.join(folder, name)
        if not os.path.exists(other):
            continue
        result = subprocess.run([other, "-n", "-e", 'print Version()["Features"]'],
                                capture_output=True, text=True, timeout=120,
                                env=dict(os.environ, HOME=os.environ.get("TMPDIR", "/tmp")))
        expect_true("_ORACLE_" not in result.stdout, "%s names _ORACLE_: %r" %
                    (name, result.stdout))


def check_client_set_up_once(program):
    code = (CONNECT + 'ConnectOracle(db2, "orcl", "scott", "tiger"); '
            'c = oracle.Cursor("select * from goods")')
    result, lines = run_fake(program, code)
    expect(result, out="yes\nyes\n")
    expect_true(len(starting(lines, "OCIInitialize")) == 1 and
                len(starting(lines, "OCIEnvInit")) == 1, "the environment made more than once")


def check_missing_library(program):
    result = program.run(["-n", "-e", 'print ConnectOracle(db, "orcl", "scott", "tiger"); '
                                      'print 2'],
                         env={"VUN_ORACLE_CLIENT": "/nonexistent.so"})
    expect(result, out=" Error> cannot load the Oracle client library '/nonexistent.so': "
                       "/nonexistent.so: cannot open shared object file: No such file or "
                       "directory \nno \n2 \n", code=1)


def check_query_types(program):
    result, _ = run_fake(program, CONNECT + 'q = ExecSql("select * from goods"); '
                                            'print q["ID"]; print q["PRICE"]; print q[2, "NAME"]')
    expect(result, out="yes\n{1,2,3} \n{1.500000,2.250000,null} \npear \n")


def check_binds_and_auto_commit(program):
    code = (CONNECT + 'x = "it\'s"; n = 5; '
            'ExecSql("update goods set name = $x where id = $n"); '
            'db.SetAutoCommit(no); ExecSql("update goods set price = 1"); '
            'ExecSql("update goods set price = 2"); db.CommitTransaction(); '
            'ExecSql("update goods set price = 3")')
    result, lines = run_fake(program, code)
    expect(result, out="yes\n")
    expect_true("OCIStmtPrepare language=1 mode=0 text=update goods set name = :p0 where id = :p1"
                in lines, "the markers became :p0 and :p1", result)
    expect_true(starting(lines, "OCIBindByName") ==
                ["OCIBindByName name=p0 type=5 size=5 ind=0 bytes=it's\\x00",
                 "OCIBindByName name=p1 type=3 size=4 ind=0 bytes=\\x05\\x00\\x00\\x00"],
                "binds %r" % starting(lines, "OCIBindByName"))
    # One commit from auto-commit, one from CommitTransaction; the last
    # update is rolled back at exit.
    trans = starting(lines, "OCITrans")
    expect_true(trans == ["OCITransCommit flags=0", "OCITransCommit flags=0",
                          "OCITransRollback flags=0"], "transactions %r" % trans)


def check_cursor(program):
    code = (CONNECT + 'c = oracle.Cursor("select * from goods"); print c.First(); '
            'print c.Last(); print c.Next() == null; print c.CurrentPosition(); '
            'print c.Prev()')
    result, lines = run_fake(program, code)
    expect(result, out="yes\n{ID=1,NAME=\"apple\",PRICE=1.500000} \n"
                       "{ID=3,NAME=\"cherry\",PRICE=null} \nyes \n3 \n"
                       "{ID=2,NAME=\"pear\",PRICE=2.250000} \n")
    expect_true("OCIStmtExecute iters=0 mode=8" in lines, "scrollable execution", result)
    orientations = [line.split()[2] for line in starting(lines, "OCIStmtFetch2")]
    expect_true(orientations == ["orientation=4", "orientation=8", "orientation=2",
                                 "orientation=16"], "orientations %r" % orientations)


def check_many_cursors_leave_nothing(program):
    code = (CONNECT + 'for i = 1, 2000\n c = oracle.Cursor("select * from goods where id = $i")\n'
            ' r = c.Next()\nendfor\nprint r["NAME"]')
    result, lines = run_fake(program, code)
    expect(result, out="yes\napple \n")
    allocated = len([l for l in lines if l == "OCIHandleAlloc type=4"])
    freed = len([l for l in lines if l == "OCIHandleFree type=4"])
    expect_true(allocated == 2000 and freed == 2000,
                "statements allocated %d, freed %d" % (allocated, freed))


def check_password_never_shown(program):
    scenario = (GOODS + "fail OCISessionBegin 1 -1\n"
                "error 1017 ORA-01017: invalid username/password\n")
    result, lines = run_fake(program, 'shell.commands = yes\n'
                                      'print ConnectOracle(db, "orcl", "scott", "pw_x9y8")',
                             scenario)
    expect_true("pw_x9y8" not in result.out and "pw_x9y8" not in result.err,
                "the password shows", result)
    expect_true("ORA-01017: invalid username/password" in result.out, "the server text", result)
    holding = [line for line in lines if "pw_x9y8" in line]
    expect_true(holding == ["OCIAttrSet htype=9 attr=23 value=pw_x9y8"],
                "the password outside its attribute: %r" % holding)


def check_fifty_connections(program):
    code = "".join('ConnectOracle(d%d, "o", "u", "p")\n' % i for i in range(1, 51))
    result, _ = run_fake(program, code + 'print ConnectOracle(extra, "o", "u", "p")')
    expect(result, out="yes\n" * 50 + "no \n")


if __name__ == "__main__":
    if len(sys.argv) > 2:
        FAKE = os.path.abspath(sys.argv.pop(2))
    if os.path.basename(sys.argv[1]) != "vun" or FAKE is None:
        print("the Oracle checks need the full program and the fake client library")
        sys.exit(0)
    sys.exit(main(globals()))
