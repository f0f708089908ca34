// SPDX-License-Identifier: MIT
// The settings exports: file names, modes, device, buffers, priority, gain, equalizer and the
// played-block callback. Each stores or reads one context field in the play states that allow it.
#include "api/export_rules.h"

using namespace q2;

namespace {

constexpr int32_t kEqualizerBands = 32;

// Bands count from 1 for the caller and from 0 in the gain table, so band 1 is index 0 and band 32
// is index 31. Both equalizer value exports need this check before they subtract 1; 0 and 33 are
// refused.
bool IsEqualizerBand(int32_t band) {
    return band >= 1 && band <= kEqualizerBands;
}

} // namespace

extern "C" {

void MPEG_SetInputFilename(const char *name) {
    const ExportLock lock;
    // The field keeps the pointer, not the characters, so the caller's string has to stay valid
    // for as long as the name may be used or read back.
    if (EngineContext *context = ContextInStates(1, 2)) context->InputFilename = name;
}

const char *MPEG_GetInputFilename(void) {
    const ExportLock lock;
    // A null result can mean a missing context or a null name that was set; the recorded code
    // tells them apart, since a found context records 0.
    EngineContext *context = ContextInAnyState();
    return context ? context->InputFilename : nullptr;
}

void MPEG_SetWAVFilename(const char *name) {
    const ExportLock lock;
    if (EngineContext *context = ContextInStates(1, 2)) context->WavFilename = name;
}

const char *MPEG_GetWAVFilename(void) {
    const ExportLock lock;
    EngineContext *context = ContextInAnyState();
    return context ? context->WavFilename : nullptr;
}

void MPEG_SetOutputMode(int32_t mode) {
    const ExportLock lock;
    if (EngineContext *context = ContextInStates(1, 2)) context->OutputMode = mode;
}

int32_t MPEG_GetOutputMode(void) {
    const ExportLock lock;
    // Unlike the input mode, this can't be read while playing or paused: states 3 and 4 give -1
    // and record Q2_ERR_ENGINE.
    EngineContext *context = ContextInStates(1, 2);
    return context ? context->OutputMode : -1;
}

void MPEG_SetOutputDevice(int32_t device) {
    const ExportLock lock;
    if (EngineContext *context = ContextInStates(1, 2)) context->WaveDevice = device;
}

int32_t MPEG_GetOutputDevice(void) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 2);
    return context ? context->WaveDevice : -1;
}

void MPEG_SetAudioDevice(int32_t device) {
    const ExportLock lock;
    // Writes the same field as MPEG_SetOutputDevice, so the later of the two calls wins.
    if (EngineContext *context = ContextInStates(1, 2)) context->WaveDevice = device;
}

int32_t MPEG_GetAudioDevice(void) {
    const ExportLock lock;
    // An earlier code survives this read. Failure gives 0 here, not the -1 of
    // MPEG_GetOutputDevice, so 0 alone doesn't show that a context exists.
    EngineContext *context = ContextInAnyState(OnSuccess::KeepCode);
    return context ? context->WaveDevice : 0;
}

void MPEG_SetInputMode(int32_t mode) {
    const ExportLock lock;
    // State 1 only, because open, stop and close refuse any mode but Q2_IP_MPEG: a change after
    // opening would leave a stream that MPEG_Close won't release.
    if (EngineContext *context = ContextInStates(1, 1)) context->InputMode = mode;
}

int32_t MPEG_GetInputMode(void) {
    const ExportLock lock;
    EngineContext *context = ContextInAnyState();
    return context ? context->InputMode : -1;
}

void MPEG_SetAudioBuffersize(int32_t bytes) {
    const ExportLock lock;
    EngineContext *context = ContextOrRefuse();
    if (context == nullptr) return;
    // A size of 0 and a wrong state share one refusal code, and the old size stays.
    if (bytes == 0 || !StateIn(*context, 1, 2)) {
        RecordError(Q2_ERR_NOT_INITIALISED);
        return;
    }
    // Stored as given; the PCM block made from it is rounded to whole synthesis steps.
    context->AudioBufferSize = bytes;
    RecordError(Q2_ERR_NONE);
}

int32_t MPEG_GetAudioBuffersize(void) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4, OnSuccess::RecordNone, Q2_ERR_NOT_INITIALISED);
    return context ? context->AudioBufferSize : -1;
}

void MPEG_SetAudioBuffers(int32_t count) {
    const ExportLock lock;
    // 0 is ignored; the sink itself never queues fewer than one block.
    EngineContext *context = ContextInStates(1, 2);
    // The state check has already recorded 0 by now, so a count of 0 keeps the old value without
    // reporting an error.
    if (context != nullptr && count != 0) context->AudioBufferCount = count;
}

int32_t MPEG_GetAudioBuffers(void) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4, OnSuccess::RecordNone, Q2_ERR_NOT_INITIALISED);
    return context ? context->AudioBufferCount : -1;
}

void MPEG_SetPlayPriority(int32_t priority) {
    const ExportLock lock;
    if (EngineContext *context = ContextInStates(1, 2)) context->PlayPriority = priority;
}

int32_t MPEG_GetPlayPriority(void) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4, OnSuccess::KeepCode);
    return context ? context->PlayPriority : -1;
}

void MPEG_SetScaleFactor(int32_t gain) {
    const ExportLock lock;
    // Allowed during playback and pause too, hence the atomic store.
    if (EngineContext *context = ContextInStates(1, 4)) context->ScaleFactor.store(gain);
}

int32_t MPEG_GetScaleFactor(void) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4);
    // 0 is also a gain that can be set, so only the recorded code reveals a refusal.
    return context ? context->ScaleFactor.load() : 0;
}

void MPEG_SetEqualizer(q2_bool enabled) {
    const ExportLock lock;
    if (EngineContext *context = ContextInAnyState(OnSuccess::KeepCode))
        context->EqualizerEnabled.store(enabled);
}

q2_bool MPEG_GetEqualizer(void) {
    const ExportLock lock;
    EngineContext *context = ContextInAnyState(OnSuccess::KeepCode);
    // Any nonzero stored value reads back as 1.
    return context != nullptr && context->EqualizerEnabled.load() != 0;
}

void MPEG_SetEqualizerValue(int32_t band, int32_t value) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4, OnSuccess::KeepCode);
    if (context == nullptr) return;
    if (!IsEqualizerBand(band)) {
        RecordError(Q2_ERR_ENGINE);
        return;
    }
    // Whole hundredths only: C++ division truncates toward zero, so 150 is 1.0 and -250 is -2.0.
    const float gain = static_cast<float>(value / 100);
    // Both rows get the same gain, so the getter can read row 0 alone. A value of 100 restores the
    // 1.0 set by MPEG_Init, while 99 gives 0.0.
    EqualizerFactors[0][band - 1].store(gain);
    EqualizerFactors[1][band - 1].store(gain);
}

float MPEG_GetEqualizerValue(int32_t band) {
    const ExportLock lock;
    EngineContext *context = ContextInStates(1, 4, OnSuccess::KeepCode);
    if (context == nullptr) return 0.0f;
    if (!IsEqualizerBand(band)) {
        RecordError(Q2_ERR_ENGINE);
        return 0.0f;
    }
    // Returns the stored factor, not the hundredths passed in: after setting 250 this gives 2.0.
    return EqualizerFactors[0][band - 1].load();
}

void MPEG_SetCallback(int32_t kind, q2_bool enable, q2_played_block_callback callback) {
    const ExportLock lock;
    // State 1 comes before any stream is open, so the callback is settled before a playback thread
    // can run it.
    EngineContext *context = ContextInStates(1, 1);
    // Another kind changes nothing, yet leaves code 0 recorded.
    if (context == nullptr || kind != 0) return;
    context->PlayedBlockCallback = enable ? callback : nullptr;
    context->CallbackEnabled = enable ? 1 : 0;
}

} // extern "C"
