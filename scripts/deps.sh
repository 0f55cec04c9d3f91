#!/usr/bin/env bash
# Installs the Debian packages that building and testing vun needs, when missing.
set -euo pipefail
# python3 runs the script and program tests; vun and vun_my link the MySQL client;
# zip makes the split-archive fixture of the io tests; clang with its
# runtime libraries builds the fuzz targets (scripts/fuzz.sh); zlib and libbz2
# decode compressed input; gzip, zip, ncompress and bzip2 make and check the
# compressed-input fixtures; libgcrypt checks the GOST cipher in the tests;
# python3-scipy is the reference of the hierarchical clustering check;
# python3-pandas is the reference of the missing-value statistics check;
# tzdata gives the time zones of the date tests; libxml2-utils (xmllint) is
# the reference of the XML conformance check, which also reads the XML
# files that shared-mime-info, iso-codes, fontconfig-config, dbus, polkitd,
# xkb-data and gsettings-desktop-schemas ship; mariadb-server runs the private
# server of the SQL tests (never the system service) and python3-mysqldb is
# the peer of the SQL benchmark; python3-xlrd reads the spreadsheet files the
# program writes, as a second reader of their cells; python3-pyftpdlib is the
# FTP server the ftp:// reading checks run (with the system python3);
# clang-format checks the layout of changed C++ files; lld links the
# programs (about a quarter of the time of the default linker);
# r-base-core (Rscript) writes and reads the CSV files of the table-file
# checks, as a reader and writer other than the program.
# (jlha-utils made the committed LZH fixture once and is not needed here.)
packages=(cmake g++ ninja-build ccache libgtest-dev libgmock-dev libbenchmark-dev python3
          libmariadb-dev-compat zip clang libclang-rt-dev zlib1g-dev libbz2-dev gzip
          ncompress bzip2 libgcrypt20-dev python3-scipy python3-pandas
          tzdata libxml2-utils mariadb-server python3-mysqldb python3-xlrd
          python3-pyftpdlib clang-format lld r-base-core shared-mime-info iso-codes
          fontconfig-config dbus polkitd xkb-data gsettings-desktop-schemas)
bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
