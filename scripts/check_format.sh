#!/usr/bin/env bash
# Checks that the C++ files changed since the tree was last formatted as a
# whole are laid out as .clang-format says. The whole-tree formatting
# commits are listed in .git-blame-ignore-revs, the newest last; files
# changed since that commit (committed or not) are checked. Where that
# commit is not in the clone's history (a shallow clone), or with --all,
# every tracked C++ file is checked.
#
# usage: scripts/check_format.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "check_format: clang-format is not installed (scripts/deps.sh installs it)" >&2
    exit 2
fi

base=""
if [ "${1:-}" != "--all" ] && [ -f .git-blame-ignore-revs ]; then
    base=$(grep -E '^[0-9a-f]{40}$' .git-blame-ignore-revs | tail -n 1 || true)
    if [ -n "$base" ] && ! git cat-file -e "$base^{commit}" 2>/dev/null; then
        base=""
    fi
fi

if [ -n "$base" ]; then
    mapfile -t files < <({ git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
                           git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check_format: no C++ file changed since the last formatting"
    exit 0
fi

# clang-format names each file it would change in a warning of its own.
report=$(printf '%s\0' "${files[@]}" |
         xargs -0 -n 64 clang-format --dry-run 2>&1 |
         sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
         sort -u)
if [ -n "$report" ]; then
    echo "not formatted as .clang-format says (clang-format -i FILE mends each):" >&2
    printf '  %s\n' $report >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
