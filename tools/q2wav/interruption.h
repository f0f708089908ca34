// SPDX-License-Identifier: MIT
// The run's interruption: SIGINT, SIGTERM or SIGHUP sets a flag that the workers and the disc's
// writers look at, so that each abandons its file cleanly (no half-written WAV file is left, and
// nothing that had the name is touched) and no further file is started.
#pragma once

#include <csignal>

namespace q2wav {

constexpr int kInterrupted = 130; // the exit status of an interrupted run

extern volatile sig_atomic_t Interrupted;

// Installs the handlers that set `Interrupted`, and ignores SIGXFSZ and SIGPIPE.
void CatchInterrupts();

} // namespace q2wav
