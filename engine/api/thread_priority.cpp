// SPDX-License-Identifier: MIT
#include "api/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "quiver2.h"

namespace q2 {

int32_t NiceValueFor(int32_t priority) {
    if (priority <= Q2_PRIORITY_IDLE) return 19;
    if (priority >= Q2_PRIORITY_TIME_CRITICAL) return -15;
    switch (priority) {
    case Q2_PRIORITY_LOWEST:
        return 10;
    case Q2_PRIORITY_BELOW_NORMAL:
        return 5;
    case Q2_PRIORITY_NORMAL:
        return 0;
    case Q2_PRIORITY_ABOVE_NORMAL:
        return -5;
    case Q2_PRIORITY_HIGHEST:
        return -10;
    default:
        // Values between the named ones lean the way their sign says.
        return priority < 0 ? 5 : -5;
    }
}

namespace {

bool SetNice(int32_t nice) {
    // On Linux the nice value belongs to the thread named by its id.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

bool SetPolicy(int policy, int value) {
    sched_param param{};
    param.sched_priority = value;
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

} // namespace

void ApplyPlayPriority(int32_t priority) {
    if (priority <= Q2_PRIORITY_IDLE) {
        if (!SetPolicy(SCHED_IDLE, 0)) SetNice(NiceValueFor(priority));
        return;
    }
    if (priority >= Q2_PRIORITY_TIME_CRITICAL) {
        // The thread sleeps whenever the device queue is full, so the lowest real-time level
        // is enough to be ahead of every ordinary thread.
        if (SetPolicy(SCHED_RR, sched_get_priority_min(SCHED_RR))) return;
        // Without the right to a real-time class: the best nice value we may take.
        for (int32_t nice = NiceValueFor(priority); nice < 0; nice += 5)
            if (SetNice(nice)) return;
        return;
    }
    const int32_t nice = NiceValueFor(priority);
    if (!SetNice(nice) && nice < 0) {
        // Raising priority needs a privilege; get as close as the limit allows.
        for (int32_t lesser = nice + 5; lesser < 0; lesser += 5)
            if (SetNice(lesser)) return;
    }
}

} // namespace q2
