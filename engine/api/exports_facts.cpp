// SPDX-License-Identifier: MIT
// The stream and output facts. Their refusals are checked in a fixed order: no context, then
// (where it applies) the input mode, no stream, no sink, and last the play state.
#include "api/engine_session.h"
#include "api/export_rules.h"

using namespace q2;

namespace {

constexpr int32_t kSubbandSnapshotSize = 18;
constexpr int32_t kCdAudioLengthMs = 10000;

// Needs an open stream and play state 2 or more.
EngineContext *StreamContext() {
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return nullptr;
    if (!StreamIsOpen()) {
        RecordError(Q2_ERR_STREAM);
        return nullptr;
    }
    if (StateOf(*context) < Q2_STATE_STOPPED) {
        RecordError(Q2_ERR_ENGINE);
        return nullptr;
    }
    RecordError(Q2_ERR_NONE);
    return context;
}

// As StreamContext, after refusing every input mode but MPEG files with "not initialised".
EngineContext *MpegStreamContext() {
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return nullptr;
    if (context->InputMode != Q2_IP_MPEG) {
        RecordError(Q2_ERR_NOT_INITIALISED);
        return nullptr;
    }
    return StreamContext();
}

// Needs a stream, a sink and play state 3.
EngineContext *PlayingContext() {
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return nullptr;
    if (!StreamIsOpen()) {
        RecordError(Q2_ERR_STREAM);
        return nullptr;
    }
    if (!SinkIsOpen()) {
        RecordError(Q2_ERR_OUTPUT);
        return nullptr;
    }
    if (StateOf(*context) != Q2_STATE_PLAYING) {
        RecordError(Q2_ERR_ENGINE);
        return nullptr;
    }
    RecordError(Q2_ERR_NONE);
    return context;
}

} // namespace

extern "C" {

int32_t MPEG_GetPosition(void) {
    const ExportLock lock;
    EngineContext *context = MpegStreamContext();
    return context ? StreamPositionMs(*context) : -1;
}

int32_t MPEG_GetLength(void) {
    const ExportLock lock;
    if (Context != nullptr && Context->InputMode == Q2_IP_CDAUDIO) return kCdAudioLengthMs;
    return MpegStreamContext() ? StreamLengthMs() : -1;
}

int32_t MPEG_GetFrequency(void) {
    const ExportLock lock;
    return StreamContext() ? StreamFrequency() : -1;
}

int32_t MPEG_GetBitrate(void) {
    const ExportLock lock;
    return StreamContext() ? StreamBitrate() : -1;
}

int32_t MPEG_GetChannels(void) {
    const ExportLock lock;
    return StreamContext() ? StreamMode() : -1;
}

int32_t MPEG_GetLayer(void) {
    const ExportLock lock;
    return StreamContext() ? StreamLayer() : -1;
}

const unsigned char *MPEG_GetID3Tag(void) {
    const ExportLock lock;
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return nullptr;
    if (StateOf(*context) < Q2_STATE_STOPPED) {
        RecordError(Q2_ERR_ENGINE);
        return nullptr;
    }
    return StreamIsOpen() ? StreamTagBlock() : nullptr;
}

int32_t MPEG_GetAudioBufferLoad(void) {
    const ExportLock lock;
    return PlayingContext() ? SinkLoadPercent() : -1;
}

float MPEG_GetSubbandFloats(int32_t index) {
    const ExportLock lock;
    if (PlayingContext() == nullptr || index < 0 || index >= kSubbandSnapshotSize) return 0.0f;
    return SubbandFloats[index].load(std::memory_order_relaxed);
}

} // extern "C"
