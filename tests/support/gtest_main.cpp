// SPDX-License-Identifier: MIT
// Entry point of every GoogleTest executable. The test environment is set here
// rather than by CTest, so that a test binary run by hand behaves as under ctest:
// SDL plays into its dummy driver, Qt draws offscreen, the shared test material is
// found where the build was configured to look, and the sanitizers use the
// project's options and suppressions (in this process through their default-option
// hooks, read before main; in child processes through the environment).
#include <cstdlib>

#include <gtest/gtest.h>

extern "C" const char *__asan_default_options() {
    return KESTREL_ASAN_OPTIONS;
}
extern "C" const char *__lsan_default_options() {
    return KESTREL_LSAN_OPTIONS;
}
extern "C" const char *__ubsan_default_options() {
    return KESTREL_UBSAN_OPTIONS;
}
extern "C" const char *__tsan_default_options() {
    return KESTREL_TSAN_OPTIONS;
}

int main(int argc, char **argv) {
    // A variable already set (by hand, or a suite's one ENVIRONMENT entry) is kept.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTREL_VECTORS_DIR", KESTREL_DEFAULT_VECTORS_DIR, 0);
    setenv("KESTREL_ISO_TABLES_DIR", KESTREL_DEFAULT_ISO_TABLES_DIR, 0);
    setenv("KESTREL_BIN_DIR", KESTREL_DEFAULT_BIN_DIR, 0);
    setenv("ASAN_OPTIONS", KESTREL_ASAN_OPTIONS, 0);
    setenv("LSAN_OPTIONS", KESTREL_LSAN_OPTIONS, 0);
    setenv("UBSAN_OPTIONS", KESTREL_UBSAN_OPTIONS, 0);
    setenv("TSAN_OPTIONS", KESTREL_TSAN_OPTIONS, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
