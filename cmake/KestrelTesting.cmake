# SPDX-License-Identifier: MIT
# Test helpers. The harness itself sets what tests need in their environment,
# so a plain `ctest` works anywhere.
find_package(GTest REQUIRED)
include(GoogleTest)

# Sanitizer options of every test (the suppressions lie beside the shared main).
set(KESTREL_ASAN_OPTIONS "detect_leaks=1:abort_on_error=1")
set(KESTREL_LSAN_OPTIONS
    "suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/support/lsan.supp:print_suppressions=0")
set(KESTREL_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
set(KESTREL_TSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/support/tsan.supp")

set(KESTREL_TEST_ENVIRONMENT
    "SDL_AUDIODRIVER=dummy"
    "QT_QPA_PLATFORM=offscreen"
    "KESTREL_VECTORS_DIR=${KESTREL_VECTORS_DIR}"
    "KESTREL_ISO_TABLES_DIR=${KESTREL_ISO_TABLES_DIR}"
    "KESTREL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "ASAN_OPTIONS=${KESTREL_ASAN_OPTIONS}"
    "LSAN_OPTIONS=${KESTREL_LSAN_OPTIONS}"
    "UBSAN_OPTIONS=${KESTREL_UBSAN_OPTIONS}"
    "TSAN_OPTIONS=${KESTREL_TSAN_OPTIONS}")

# Exit code with which a test says "skipped" (for example, no vectors folder).
set(KESTREL_SKIP_CODE 77)

# The GoogleTest entry point sets the same environment itself: the properties of discovered
# tests are one flat list, in which a list-valued ENVIRONMENT keeps only its first variable.
add_library(kestrel_gtest_main STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/support/gtest_main.cpp)
target_link_libraries(kestrel_gtest_main PUBLIC GTest::gtest)
# test_material.h and the other helpers shared by the suites.
target_include_directories(kestrel_gtest_main PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
target_compile_definitions(kestrel_gtest_main PRIVATE
    KESTREL_DEFAULT_VECTORS_DIR="${KESTREL_VECTORS_DIR}"
    KESTREL_DEFAULT_ISO_TABLES_DIR="${KESTREL_ISO_TABLES_DIR}"
    KESTREL_DEFAULT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KESTREL_ASAN_OPTIONS="${KESTREL_ASAN_OPTIONS}"
    KESTREL_LSAN_OPTIONS="${KESTREL_LSAN_OPTIONS}"
    KESTREL_UBSAN_OPTIONS="${KESTREL_UBSAN_OPTIONS}"
    KESTREL_TSAN_OPTIONS="${KESTREL_TSAN_OPTIONS}")

# kestrel_gtest(<target> [SDL_AUDIODRIVER <driver>] [LABELS <label list>] <sources>...): a
# GoogleTest executable on the shared main, one CTest test per case. A driver other than the
# dummy one is the tests' only ENVIRONMENT entry (one entry survives discovery; the main keeps
# a variable that is already set).
function(kestrel_gtest target)
    cmake_parse_arguments(G "" "SDL_AUDIODRIVER;LABELS" "" ${ARGN})
    add_executable(${target} ${G_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE kestrel_gtest_main)
    set(properties TIMEOUT 300)
    if(G_SDL_AUDIODRIVER)
        list(APPEND properties ENVIRONMENT SDL_AUDIODRIVER=${G_SDL_AUDIODRIVER})
    endif()
    if(G_LABELS)
        list(APPEND properties LABELS "${G_LABELS}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# kestrel_test(NAME <name> COMMAND <cmd>...): a plain command test with the harness environment.
function(kestrel_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "${KESTREL_TEST_ENVIRONMENT}"
        SKIP_RETURN_CODE ${KESTREL_SKIP_CODE}
        TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# kestrel_x_test(NAME <name> COMMAND <cmd>... [LABELS ...]): a command test run on a private X
# server under a window manager (Xvfb and openbox, started and ended for the run by
# tests/support/run-on-x-server.sh), for behaviour that depends on window activation and focus,
# which the offscreen platform does not show. Labelled "x11"; skipped where the tools are missing.
set(KESTREL_X_SERVER_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tests/support/run-on-x-server.sh)
function(kestrel_x_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
    # A target named first runs as its built file (add_test resolves target names only in front).
    list(GET T_COMMAND 0 program)
    if(TARGET ${program})
        list(REMOVE_AT T_COMMAND 0)
        list(PREPEND T_COMMAND $<TARGET_FILE:${program}>)
    endif()
    set(timeout)
    if(T_TIMEOUT)
        set(timeout TIMEOUT ${T_TIMEOUT})
    endif()
    kestrel_test(NAME ${T_NAME} COMMAND ${KESTREL_X_SERVER_RUNNER} ${T_COMMAND} ${timeout}
        LABELS x11 ${T_LABELS})
endfunction()
