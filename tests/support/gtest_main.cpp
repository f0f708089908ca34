// SPDX-License-Identifier: MIT
// Entry point of every GoogleTest executable. The test environment is set here
// rather than by CTest, so that a test binary run by hand behaves as under ctest:
// SDL plays into its dummy driver, Qt draws offscreen, and the shared test
// material is found where the build was configured to look.
#include <cstdlib>

#include <gtest/gtest.h>

extern "C" const char *__asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
extern "C" const char *__tsan_default_options() { return "suppressions=" KESTREL_TSAN_SUPPRESSIONS; }

int main(int argc, char **argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTREL_VECTORS_DIR", KESTREL_DEFAULT_VECTORS_DIR, 0);
    setenv("KESTREL_ISO_TABLES_DIR", KESTREL_DEFAULT_ISO_TABLES_DIR, 0);
    setenv("KESTREL_BIN_DIR", KESTREL_DEFAULT_BIN_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
