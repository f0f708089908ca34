// SPDX-License-Identifier: MIT
#pragma once
// The play time of a stream, as the engine measures it: the frame count of the information frame
// that encoders put first (Xing/Info, VBRI) when its byte count agrees with the file, else a pass
// over the frame headers that counts the frames. The file length alone over one frame's bit rate
// is far off for a variable bit rate stream and counts tags and pictures as audio.

#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrel {

class BlockReader;

// What an information frame says beside its counts.
struct InformationFrameExtras {
    // The stream's bit rate varies: "Xing" and VBRI say so, "Info" is what encoders write for a
    // constant rate.
    bool variableRate = false;
    // The encoder's delay and padding of a LAME tag, which the engine's gapless window trims.
    bool encoderTag = false;
    int32_t encoderDelay = 0;
    int32_t encoderPadding = 0;
};

// The frame count an information frame gives, read from the frame at `offset`; 0 when the frame
// has none. `byteCount` receives the stream bytes it declares (0 when not given), `extras` (when
// given) the rest.
uint32_t InformationFrameCount(BlockReader &reader, int64_t offset, int64_t fileLength, uint32_t &byteCount,
                               InformationFrameExtras *extras = nullptr);

struct PlayLengthLimits {
    // The pass ends after this long; the rest of the file is then taken to be like the part read.
    std::chrono::milliseconds budget{400};
    // Called every so many frames so that a long pass keeps the window responsive.
    std::function<void()> yield;
};

// What the pass over a stream found: its play time and its audio bytes, from which a variable
// bit rate stream's one honest rate, the average, follows.
struct PlayMeasure {
    double seconds = 0.0;
    int64_t audioBytes = 0;    // the frames' bytes, the information frame not counted
    bool variableRate = false; // the information frame says so, or the frames differ in rate
    // The samples per channel the engine's conversion writes: every decoded sample, less the
    // encoder delay and padding a LAME tag gives; at the stream's first sampling frequency.
    uint64_t outputSamples = 0;
    int32_t sampleRate = 0;
    uint32_t WholeSeconds() const { return static_cast<uint32_t>(seconds); }
    // kbit/s, rounded: audio bytes × 8 over the play time; 0 when the time is not known.
    int32_t AverageKbps() const;
};

// The play of the stream whose first frame lies at `firstFrame` (confirmed by the frame after it)
// in a file of `fileLength` bytes.
PlayMeasure MeasurePlay(BlockReader &reader, int64_t firstFrame, int64_t fileLength,
                        const PlayLengthLimits &limits);
// Whole seconds of MeasurePlay.
uint32_t PlaySeconds(BlockReader &reader, int64_t firstFrame, int64_t fileLength,
                     const PlayLengthLimits &limits);

} // namespace kestrel
