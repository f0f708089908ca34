// SPDX-License-Identifier: MIT
#include "common/engine_context.h"

namespace q2 {

std::atomic<int32_t> LastError{0};
EngineContext *Context = nullptr;
// Static storage starts these gains at zero, not at a neutral 1.
std::atomic<float> EqualizerFactors[2][32];
std::atomic<float> SubbandFloats[18];
std::atomic<int32_t> PauseRequest{0};
std::atomic<int32_t> StopRequest{0};

// Copied field by field because the atomic members delete the struct's own assignment. Each atomic
// is loaded separately, so settings changed during the copy can arrive mixed. The name pointers
// are copied as pointers: both contexts then refer to the caller's same strings.
void CopySettings(const EngineContext &from, EngineContext &to) {
    to.InputFilename = from.InputFilename;
    to.WavFilename = from.WavFilename;
    to.ScaleFactor.store(from.ScaleFactor.load());
    to.ResyncEnabled = from.ResyncEnabled;
    to.FrameSkip = from.FrameSkip;
    to.FrameRepeat = from.FrameRepeat;
    to.EightBitOutput = from.EightBitOutput;
    to.ForcedOutputRate.store(from.ForcedOutputRate.load());
    to.MonoOutput = from.MonoOutput;
    to.EqualizerEnabled.store(from.EqualizerEnabled.load());
    // The rate in force, not a fixed choice: a rate change stores its target before creating the
    // new sink.
    to.OutputRate.store(from.OutputRate.load());
    to.OutputChannels = from.OutputChannels;
    to.WaveDevice = from.WaveDevice;
    to.BitsPerSample = from.BitsPerSample;
    to.AudioBufferSize = from.AudioBufferSize;
    to.AudioBufferCount = from.AudioBufferCount;
    to.PlayedBlockCallback = from.PlayedBlockCallback;
    to.CallbackEnabled = from.CallbackEnabled;
    to.OutputMode = from.OutputMode;
    to.InputMode = from.InputMode;
    to.PlayPriority = from.PlayPriority;
}

} // namespace q2
