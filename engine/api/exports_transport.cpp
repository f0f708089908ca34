// SPDX-License-Identifier: MIT
// Life cycle and transport exports: the context, the play-state machine and the error code.
// The sequences behind open, play, stop, close, pause, resume and seek live in the session.
#include <new>

#include "api/engine_session.h"
#include "api/export_rules.h"

using namespace q2;

std::mutex q2::ExportMutex;

namespace {

// Transport calls refuse by their result alone: a wrong state or input mode records nothing.
EngineContext *TransportContext(int32_t first, int32_t last) {
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr || context->InputMode != Q2_IP_MPEG || !StateIn(*context, first, last))
        return nullptr;
    return context;
}

void DestroyContext() {
    if (Context == nullptr) return;
    ReleaseSession(*Context);
    delete Context;
    Context = nullptr;
}

} // namespace

extern "C" {

q2_bool MPEG_Init(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return 0;
    // A second init starts afresh: whatever the former context had open is released first.
    DestroyContext();
    Context = new (std::nothrow) EngineContext;
    if (Context == nullptr) {
        RecordError(Q2_ERR_ENGINE);
        return 0;
    }
    RecordError(Q2_ERR_NONE);
    for (auto &channel : EqualizerFactors)
        for (auto &gain : channel)
            gain.store(1.0f);
    SetEngineDefaults();
    return 1;
}

q2_bool MPEG_Deinit(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return 0;
    DestroyContext();
    return 1;
}

int32_t MPEG_Open(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return -1;
    EngineContext *context = TransportContext(Q2_STATE_INITIALISED, Q2_STATE_STOPPED);
    if (context == nullptr) return -1;
    return StateOf(*context) == Q2_STATE_INITIALISED ? OpenStream(*context) : ReplaceDecoder(*context);
}

int32_t MPEG_Close(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return -1;
    EngineContext *context = TransportContext(Q2_STATE_STOPPED, Q2_STATE_PAUSED);
    if (context == nullptr) return -1;
    // Nothing may be released while the playback thread still uses it.
    if (StateOf(*context) != Q2_STATE_STOPPED) StopPlayback(*context);
    CloseStream(*context);
    return 0;
}

int32_t MPEG_Play(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return -1;
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return -1;
    if (context->InputMode != Q2_IP_MPEG) return 0;
    if (StateOf(*context) != Q2_STATE_STOPPED) return -1;
    return StartPlayback(*context);
}

int32_t MPEG_Stop(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return -1;
    EngineContext *context = TransportContext(Q2_STATE_PLAYING, Q2_STATE_PAUSED);
    if (context == nullptr) return -1;
    StopPlayback(*context);
    return 0;
}

q2_bool MPEG_Pause(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return 0;
    EngineContext *context = TransportContext(Q2_STATE_PLAYING, Q2_STATE_PLAYING);
    if (context == nullptr) return 0;
    PausePlayback(*context);
    return 1;
}

q2_bool MPEG_Resume(void) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return 0;
    EngineContext *context = TransportContext(Q2_STATE_PAUSED, Q2_STATE_PAUSED);
    if (context == nullptr) return 0;
    ResumePlayback(*context);
    return 1;
}

q2_bool MPEG_Seek(int32_t position_ms) {
    const ExportLock lock;
    if (lock.RefusesTransport()) return 0;
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return 0;
    if (!StreamIsOpen()) {
        RecordError(Q2_ERR_STREAM);
        return 0;
    }
    if (!SinkIsOpen()) {
        RecordError(Q2_ERR_OUTPUT);
        return 0;
    }
    if (StateOf(*context) != Q2_STATE_PLAYING) {
        RecordError(Q2_ERR_ENGINE);
        return 0;
    }
    RecordError(Q2_ERR_NONE);
    return SeekPlayback(position_ms) ? 1 : 0;
}

int32_t MPEG_LastError(void) {
    const ExportLock lock;
    // A failure the playback thread left is kept apart, so that the caller's polls in
    // between (which record 0) cannot hide it.
    const int32_t code = LastError.exchange(Q2_ERR_NONE);
    return code != Q2_ERR_NONE ? code : TakeThreadError();
}

int32_t MPEG_GetPlayState(void) {
    const ExportLock lock;
    EngineContext *context = ContextInAnyState();
    return context ? StateOf(*context) : -1;
}

q2_bool MPEG_GetEndOfStream(void) {
    const ExportLock lock;
    EngineContext *context = ContextInAnyState();
    return context ? context->EndOfStream.load() : 0;
}

} // extern "C"
