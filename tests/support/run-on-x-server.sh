#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run-on-x-server.sh <command> [args...]
# Runs a command on a private X server (Xvfb, 1280x800) under a window manager (openbox), so that
# window activation, focus and modal dialogs behave as on a desktop; the offscreen platform does
# not show those. Each run has its own server: the server picks a free display itself
# (-displayfd), so parallel runs never collide, and both programs are ended when the command ends,
# however it ends. Exits with 77 (skipped) when Xvfb, xauth or openbox is missing.
# KESTREL_X_SCREEN sets another screen (default 1280x800x24), for a look at a small one.
set -uo pipefail

for tool in Xvfb xauth openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run-on-x-server: $tool is not installed; skipped" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-x.XXXXXX")
server_pid=
wm_pid=
command_pid=
cleanup() {
    [ -n "$command_pid" ] && kill -- -"$command_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The server reads its cookie from a file of its own; clients get the same cookie for the display
# it chose.
cookie=$(mcookie 2>/dev/null || od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
server_auth=$work/server.auth
export XAUTHORITY=$work/client.auth
xauth -q -f "$server_auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null

# wait_for <test> <pid> <name> <log>: waits up to ten seconds until `test` holds, failing early
# when the process has ended.
wait_for() {
    for _ in $(seq 200); do
        eval "$1" && return 0
        if ! kill -0 "$2" 2>/dev/null; then
            echo "run-on-x-server: $3 did not start:" >&2
            cat "$4" >&2
            exit 1
        fi
        sleep 0.05
    done
    echo "run-on-x-server: $3 did not report its start" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 "${KESTREL_X_SCREEN:-1280x800x24}" -auth "$server_auth" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
server_pid=$!
wait_for '[ -s "$work/display" ]' "$server_pid" Xvfb "$work/xvfb.log"
display=:$(head -n1 "$work/display" | tr -dc '0-9')
xauth -q -f "$XAUTHORITY" add "$display" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
export DISPLAY=$display

# The window manager tells when it manages the screen by running its start-up command.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for '[ -e "$work/wm-ready" ]' "$wm_pid" openbox "$work/openbox.log"

export QT_QPA_PLATFORM=xcb
# Qt's X11 platform reaches for the session bus; what its bus library keeps for the process's
# lifetime is suppressed by library, which needs whole stacks (the fast unwinder stops inside Qt).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0"
# In the background and in a process group of its own, so that a signal to this script ends the
# command and everything it started at once as well.
setsid "$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit "$status"
