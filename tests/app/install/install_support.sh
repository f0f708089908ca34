# SPDX-License-Identifier: MIT
# Sourced by the install tests: a scratch folder removed at exit (with the Kestrel a test started
# in $player), the failure report, and a small MPEG file.
work=$(mktemp -d)
player=
cleanup() {
    if [[ -n $player ]] && kill -0 "$player" 2>/dev/null; then
        kill "$player" 2>/dev/null || true
        wait "$player" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# waiting: true until a started program has had a minute to come up, which a sanitizer build on
# two busy cores may need (a quiet machine takes a second). Set waited_since=$SECONDS first.
waiting() { ((SECONDS - waited_since < 60)); }

# The sanitizer options of a sanitizer build (its leak suppressions), for runs in an emptied
# environment: env -i "${sanitizer_environment[@]}" …
sanitizer_environment=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [[ -n ${!variable:-} ]] && sanitizer_environment+=("$variable=${!variable}")
done

# write_silence FILE: twenty silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, joint stereo,
# 417 bytes each).
write_silence() {
    for _ in $(seq 20); do
        printf '\377\373\220\144'
        head -c 413 /dev/zero
    done >"$1"
}
