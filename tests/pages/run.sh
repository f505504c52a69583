#!/bin/sh
# Runs the page tests; the exit status is the test runner's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
    echo "node is not installed" >&2
    exit 1
fi
exec node --test "$here"
