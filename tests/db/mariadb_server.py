#!/usr/bin/env python3
"""A private MariaDB server for the SQL tests, never the system service.

  mariadb_server.py start STATE   makes a data folder in a new temporary
                                  folder (mariadb-install-db), starts
                                  mariadbd on it (socket in the folder, a
                                  free port on 127.0.0.1, run as the current
                                  user), creates the database vuntest and a
                                  user with a password, and writes what a
                                  test needs into STATE/server.json
  mariadb_server.py stop STATE    stops that server and removes its folder
  mariadb_server.py exec STATE -- COMMAND...
                                  runs COMMAND with VUN_SQL_HOST,
                                  VUN_SQL_PORT, VUN_SQL_USER,
                                  VUN_SQL_PASSWORD and VUN_SQL_DATABASE set;
                                  exit 77 (skipped) when no server could be
                                  started because mariadbd is missing

Only a missing mariadbd skips the tests; any other failure to start fails
the set-up.
"""

import getpass
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
MISSING = "mariadb-server not installed: run scripts/deps.sh"
DATABASE = "vuntest"
USER = "vuntester"


def find_program(name):
    found = shutil.which(name)
    if found:
        return found
    for folder in ("/usr/sbin", "/usr/local/sbin", "/usr/bin"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return None


def state_file(state):
    return os.path.join(state, "server.json")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_sql(client, sock, sql):
    subprocess.run([client, "--no-defaults", "--protocol=socket", "-S", sock, "-u", "root",
                    "-e", sql], check=True, stdout=subprocess.DEVNULL)


def wait_until_up(client, sock, proc, log):
    deadline = time.time() + 120
    while time.time() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("mariadbd ended at start-up:\n" + read_tail(log))
        if os.path.exists(sock):
            done = subprocess.run([client, "--no-defaults", "--protocol=socket", "-S", sock,
                                   "-u", "root", "-e", "select 1"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode == 0:
                return
        time.sleep(0.2)
    raise RuntimeError("mariadbd did not answer within 120 s:\n" + read_tail(log))


def read_tail(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()[-4000:]
    except OSError:
        return ""


def start(state):
    os.makedirs(state, exist_ok=True)
    server = find_program("mariadbd")
    if server is None:
        with open(state_file(state), "w") as f:
            json.dump({"missing": True}, f)
        print(MISSING)
        return 0
    install = find_program("mariadb-install-db")
    client = find_program("mariadb")
    if install is None or client is None:
        print("mariadbd found but mariadb-install-db or mariadb is missing")
        return 1
    stop(state)
    folder = tempfile.mkdtemp(prefix="vunmariadb.")
    data = os.path.join(folder, "data")
    sock = os.path.join(folder, "mariadbd.sock")
    log = os.path.join(folder, "error.log")
    user = getpass.getuser()
    subprocess.run([install, "--no-defaults", "--auth-root-authentication-method=normal",
                    "--datadir=" + data, "--user=" + user, "--skip-test-db"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = free_port()
    proc = subprocess.Popen([server, "--no-defaults", "--datadir=" + data, "--socket=" + sock,
                             "--port=%d" % port, "--bind-address=127.0.0.1",
                             "--user=" + user, "--pid-file=" + os.path.join(folder, "pid"),
                             "--log-error=" + log, "--skip-name-resolve", "--skip-log-bin",
                             "--innodb-buffer-pool-size=64M", "--max-allowed-packet=64M"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    info = {"pid": proc.pid, "folder": folder}
    with open(state_file(state), "w") as f:
        json.dump(info, f)
    wait_until_up(client, sock, proc, log)
    password = "pw" + secrets.token_hex(8)
    run_sql(client, sock,
            "create database %s character set utf8mb4;"
            "create user '%s'@'127.0.0.1' identified by '%s';"
            "create user '%s'@'localhost' identified by '%s';"
            "grant all on %s.* to '%s'@'127.0.0.1';"
            "grant all on %s.* to '%s'@'localhost';"
            % (DATABASE, USER, password, USER, password, DATABASE, USER, DATABASE, USER))
    info.update({"host": "127.0.0.1", "port": port, "user": USER, "password": password,
                 "database": DATABASE, "socket": sock})
    with open(state_file(state), "w") as f:
        json.dump(info, f)
    print("mariadbd started on 127.0.0.1:%d" % port)
    return 0


def stop(state):
    try:
        with open(state_file(state)) as f:
            info = json.load(f)
    except (OSError, ValueError):
        return 0
    pid = info.get("pid")
    if pid:
        try:
            os.kill(pid, signal.SIGTERM)
            deadline = time.time() + 60
            while time.time() < deadline:
                os.kill(pid, 0)
                done, _ = os.waitpid(pid, os.WNOHANG) if is_child(pid) else (0, 0)
                if done:
                    break
                time.sleep(0.1)
            else:
                os.kill(pid, signal.SIGKILL)
        except (ProcessLookupError, ChildProcessError):
            pass
    if info.get("folder"):
        shutil.rmtree(info["folder"], ignore_errors=True)
    os.unlink(state_file(state))
    return 0


def is_child(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
        return True
    except ChildProcessError:
        return False


def execute(state, command):
    try:
        with open(state_file(state)) as f:
            info = json.load(f)
    except (OSError, ValueError):
        info = {"missing": find_program("mariadbd") is None}
        if not info["missing"]:
            print("no server: the fixture mariadb_server did not run")
            return 1
    if info.get("missing"):
        print(MISSING)
        return SKIP
    env = dict(os.environ)
    env.update({"VUN_SQL_HOST": info["host"], "VUN_SQL_PORT": str(info["port"]),
                "VUN_SQL_USER": info["user"], "VUN_SQL_PASSWORD": info["password"],
                "VUN_SQL_DATABASE": info["database"]})
    sys.stdout.flush()
    os.execvpe(command[0], command, env)


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "start":
        return start(args[1])
    if len(args) >= 2 and args[0] == "stop":
        return stop(args[1])
    if len(args) >= 4 and args[0] == "exec" and args[2] == "--":
        return execute(args[1], args[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
