// SPDX-License-Identifier: MIT
// The engine's one settings-and-state record and the engine-wide values beside it.
// Fields shared between the caller's thread and the playback thread are atomics;
// everything else is only touched by the caller's thread, or by the playback
// thread while the caller leaves it alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "quiver2.h"

namespace q2 {

struct EngineContext {
    const char *InputFilename = nullptr; // caller's pointer, not copied
    const char *WavFilename = nullptr;   // caller's pointer, read whenever a sink is created
    std::atomic<int32_t> PlayState{Q2_STATE_INITIALISED};
    std::atomic<uint32_t> FrameCounter{0};
    std::atomic<int32_t> ScaleFactor{32768};
    int32_t ResyncEnabled = 1;
    int32_t FrameSkip = 0;
    int32_t FrameRepeat = 0;
    int32_t EightBitOutput = 0;
    std::atomic<int32_t> ForcedOutputRate{-1};
    int32_t MonoOutput = 0;
    std::atomic<int32_t> EqualizerEnabled{0}; // set by the caller at any time, read per time slot
    std::atomic<int32_t> OutputRate{44100};
    int32_t OutputChannels = 2;
    int32_t WaveDevice = 0;
    int32_t BitsPerSample = 16;
    int32_t AudioBufferSize = 16384;
    int32_t AudioBufferCount = 12;
    q2_played_block_callback PlayedBlockCallback = nullptr;
    uint8_t CallbackEnabled = 0;
    int32_t OutputMode = Q2_OP_WAVE_MAPPER;
    int32_t InputMode = Q2_IP_MPEG;
    int32_t PlayPriority = Q2_PRIORITY_NORMAL;
    std::atomic<uint8_t> EndOfStream{0};
};

// Engine-wide values, one each per process.
extern std::atomic<int32_t> LastError; // exists with or without a context
extern EngineContext *Context;         // null before MPEG_Init and after MPEG_Deinit
// [channel][sub-band]; the caller may change a gain while the playback thread reads it.
extern std::atomic<float> EqualizerFactors[2][32];
// Written by the Layer III decoder on the playback thread while the caller may read it.
extern std::atomic<float> SubbandFloats[18];
extern std::atomic<int32_t> PauseRequest;
extern std::atomic<int32_t> StopRequest;

// Copies the caller's settings (not the play state, position or end flag) from one context to
// another: an output that needs settings of its own, such as a further WAV file of the same
// conversion, is made from such a copy. A field added to the context belongs here too.
void CopySettings(const EngineContext &from, EngineContext &to);

inline void RecordError(int32_t code) {
    LastError.store(code, std::memory_order_relaxed);
}

} // namespace q2
