"""Finds a python3 with scipy for the clustering checks and timings.

ensure_scipy(script, argv, missing) returns when this python3 imports numpy
and scipy; otherwise it runs `script` again under the system's python3
(/usr/bin/python3, which python3-scipy serves) when that one imports them,
and else calls `missing()`, which must not return. The re-run is marked in
the environment so that it happens once.
"""
import os
import subprocess
import sys

REEXEC_MARK = "VUN_SCIPY_PYTHON_REEXEC"
SCIPY_CHECK = "import numpy, scipy.cluster.hierarchy, scipy.spatial.distance"


def ensure_scipy(script, argv, missing):
    try:
        exec(SCIPY_CHECK, {})
        return
    except ImportError:
        pass
    if not os.environ.get(REEXEC_MARK):
        here = os.path.realpath(sys.executable)
        for candidate in ("/usr/bin/python3", "/bin/python3"):
            if not os.path.exists(candidate) or os.path.realpath(candidate) == here:
                continue
            if subprocess.run([candidate, "-c", SCIPY_CHECK], capture_output=True).returncode == 0:
                env = dict(os.environ, **{REEXEC_MARK: "1"})
                os.execve(candidate, [candidate, os.path.abspath(script)] + argv, env)
    missing()
