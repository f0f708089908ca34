#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every test of the build runs with the whole harness environment.

A test has it either as its ENVIRONMENT property (plain command tests) or from the shared
GoogleTest main, which sets it and carries the sanitizer options in its default-option hooks.
The properties of discovered tests are one flat list, in which a list-valued ENVIRONMENT
keeps only its first variable; a suite outside the shared main would then run without the
sanitizer options and suppressions. Usage: check_test_environment.py <ctest> <build dir>
"""
import json
import os
import subprocess
import sys

REQUIRED = {"SDL_AUDIODRIVER", "QT_QPA_PLATFORM", "KESTREL_VECTORS_DIR", "KESTREL_ISO_TABLES_DIR",
            "KESTREL_BIN_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}
SHARED_MAIN_SYMBOL = "__tsan_default_options"


def program_of(command):
    """The program a test runs, looking through `cmake -E env VAR=value ...`."""
    args = list(command)
    if len(args) > 2 and os.path.basename(args[0]) == "cmake" and args[1:3] == ["-E", "env"]:
        args = args[3:]
        while args and "=" in args[0] and not args[0].startswith("/"):
            args = args[1:]
    return args[0] if args else ""


def on_shared_main(program, cache):
    if program not in cache:
        listed = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True)
        cache[program] = any(line.split()[-1] == SHARED_MAIN_SYMBOL for line in listed.stdout.splitlines()
                             if line.strip())
    return cache[program]


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    shown = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                           check=True)
    cache, missing = {}, []
    for test in json.loads(shown.stdout)["tests"]:
        environment = []
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                environment = prop["value"]
        if REQUIRED <= {entry.split("=", 1)[0] for entry in environment}:
            continue
        program = program_of(test.get("command", []))
        # A nested ctest runs tests that carry their own properties.
        if os.path.basename(program) == "ctest" or on_shared_main(program, cache):
            continue
        missing.append(f"{test['name']} ({os.path.basename(program)})")
    for name in missing:
        print("without the harness environment:", name)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
