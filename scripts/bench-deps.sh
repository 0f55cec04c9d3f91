#!/usr/bin/env bash
# Installs the peers that bench/peers.py, bench/text_peers.py and
# bench/table_peers.py compare vun with, when missing: lua5.4, mawk, numpy,
# scipy and pandas for python3, R's data.table, xmllint (libxml2-utils), the
# mariadb command-line client and /usr/bin/time (the peak memory of a run).
# Not part of the test command.
set -euo pipefail
bash "$(dirname "$0")/install-missing.sh" lua5.4 mawk python3-numpy python3-scipy python3-pandas \
    r-cran-data.table libxml2-utils mariadb-client time
