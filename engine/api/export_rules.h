// SPDX-License-Identifier: MIT
// The checks every export makes before it does its work: is there a context, and does the
// play state allow the call. A refusal returns the export's failure value and records the
// code the export names for it.
#pragma once

#include <mutex>

#include "api/engine_session.h"
#include "common/engine_context.h"

namespace q2 {

// Every export holds this lock while it runs, so that calls from several threads at once (which
// the header forbids) come one after another instead of corrupting the engine.
extern std::mutex ExportMutex;

// Taken first thing by every export. The playback thread does not take it: its played-block
// callback may call exports while the caller's thread holds the lock in MPEG_Stop, waiting for
// that very thread to end. From there the exports that wait for the thread or change what it
// uses (the transport calls) are refused instead, and the others only read or set values the
// thread shares anyway.
class ExportLock {
public:
    ExportLock() : onPlaybackThread_(OnPlaybackThread()) {
        if (!onPlaybackThread_) ExportMutex.lock();
    }
    ~ExportLock() {
        if (!onPlaybackThread_) ExportMutex.unlock();
    }
    ExportLock(const ExportLock &) = delete;
    ExportLock &operator=(const ExportLock &) = delete;

    // A transport call from the playback thread: records "wrong play state" and returns true.
    bool RefusesTransport() const {
        if (onPlaybackThread_) RecordError(Q2_ERR_ENGINE);
        return onPlaybackThread_;
    }

private:
    const bool onPlaybackThread_;
};

// The context, or null after recording "engine not initialised".
inline EngineContext *ContextOrRefuse() {
    if (Context == nullptr) RecordError(Q2_ERR_NOT_INITIALISED);
    return Context;
}

inline int32_t StateOf(const EngineContext &context) {
    return context.PlayState.load();
}

// True when the play state lies in first..last.
inline bool StateIn(const EngineContext &context, int32_t first, int32_t last) {
    const int32_t state = StateOf(context);
    return state >= first && state <= last;
}

// What an export leaves in LastError when it does its work.
enum class OnSuccess { RecordNone, KeepCode };

// The context when the play state lies in first..last, having recorded 0 (or kept the code);
// otherwise null, having recorded `refusal` (or "engine not initialised" without a context).
inline EngineContext *ContextInStates(int32_t first, int32_t last, OnSuccess success = OnSuccess::RecordNone,
                                      int32_t refusal = Q2_ERR_ENGINE) {
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return nullptr;
    if (!StateIn(*context, first, last)) {
        RecordError(refusal);
        return nullptr;
    }
    if (success == OnSuccess::RecordNone) RecordError(Q2_ERR_NONE);
    return context;
}

// Any play state will do.
inline EngineContext *ContextInAnyState(OnSuccess success = OnSuccess::RecordNone) {
    return ContextInStates(INT32_MIN, INT32_MAX, success);
}

} // namespace q2
