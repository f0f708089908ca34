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
    // worker in the middle of a file.
    signal(SIGXFSZ, SIG_IGN);
}

} // namespace q2wav
