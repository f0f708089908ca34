#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# manual_pages_test.sh <page> <sections>...: the page passes groff's checks with every warning on,
# man renders it without a warning, and it has the sections given (words of their headings).
set -euo pipefail
page=$1
shift
fail() { echo "FAIL: $page: $*" >&2; exit 1; }
command -v groff >/dev/null && command -v man >/dev/null || { echo "skipped: groff or man missing"; exit 77; }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warns: $warnings"
rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/man-warnings.$$") ||
    fail "man -l failed"
warnings=$(cat "${TMPDIR:-/tmp}/man-warnings.$$")
rm -f "${TMPDIR:-/tmp}/man-warnings.$$"
[[ -z $warnings ]] || fail "man warns: $warnings"
for section in NAME SYNOPSIS DESCRIPTION "$@"; do
    grep -qx "$section" <<<"$rendered" || fail "no section $section"
done
echo "$page: $(wc -l <<<"$rendered") lines"
