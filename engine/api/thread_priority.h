// SPDX-License-Identifier: MIT
// Maps the engine's thread priorities (the values of Q2_PRIORITY_*) onto Linux scheduling.
#pragma once

#include <cstdint>

namespace q2 {

// Gives the calling thread the scheduling that `priority` stands for, as far as the system
// allows: idle → SCHED_IDLE, time-critical → a real-time class when the process may use one
// (else the highest nice value it may take), the others → nice values. A refusal leaves the
// thread as it is; it never fails playback.
void ApplyPlayPriority(int32_t priority);

// The nice value a priority maps to (for the ones that are not a scheduling class of their own).
int32_t NiceValueFor(int32_t priority);

} // namespace q2
