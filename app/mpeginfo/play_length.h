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

// The frame count an information frame gives, read from the frame at `offset`; 0 when the frame
// has none. `byteCount` receives the stream bytes it declares (0 when not given).
uint32_t InformationFrameCount(BlockReader &reader, int64_t offset, int64_t fileLength, uint32_t &byteCount);

struct PlayLengthLimits {
    // The pass ends after this long; the rest of the file is then taken to be like the part read.
    std::chrono::milliseconds budget{400};
    // Called every so many frames so that a long pass keeps the window responsive.
    std::function<void()> yield;
};

// Whole seconds of play of the stream whose first frame lies at `firstFrame` (confirmed by the
// frame after it) in a file of `fileLength` bytes.
uint32_t PlaySeconds(BlockReader &reader, int64_t firstFrame, int64_t fileLength,
                     const PlayLengthLimits &limits);

} // namespace kestrel
