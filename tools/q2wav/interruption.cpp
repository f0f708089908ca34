// SPDX-License-Identifier: MIT
#include "interruption.h"

#include <signal.h>

#include <initializer_list>

namespace q2wav {

volatile sig_atomic_t Interrupted = 0;

namespace {

void OnInterrupt(int) {
    Interrupted = 1;
}

} // namespace

void CatchInterrupts() {
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigemptyset(&interrupt.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &interrupt, nullptr);
    // A file-size limit then fails the write, which the engine reports, instead of killing the
    // worker in the middle of a file; a closed pipe fails the write too (the report's reader gone
    // interrupts the run, and a worker whose runner is gone stops), instead of killing the
    // process with its temporary files left behind.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace q2wav
