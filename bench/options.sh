# SPDX-License-Identifier: MIT
# Sourced by the bench scripts: reads `[--runs N] [--seconds S] [BUILD_DIR]` and -h/--help (which
# prints the calling script's opening comment), and sets here, root, runs, seconds and build.
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=5
seconds=300
build="$root/build"
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h | --help) sed -n '2,/^[^#]/{/^#/p}' "$0" | grep -v SPDX-License-Identifier; exit 0 ;;
    *) build=$1; shift ;;
    esac
done
