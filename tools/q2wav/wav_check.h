// A WAV file the engine finished, read back: its format, its length, the samples at full scale
// (where the decoded signal went over and was clipped), whether it is whole, and whether it
// stopped at the largest size a RIFF file can hold.
#pragma once

#include <cstdint>
#include <string>

namespace q2wav {

struct WavCheck {
    bool valid = false; // a RIFF WAVE file with a format and a data chunk
    bool whole = false; // its sizes agree with the file's length (it was finished)
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t blockAlign = 0;
    int64_t dataOffset = 0;
    uint64_t dataBytes = 0;
    int64_t samples = 0; // per channel
    int64_t clipped = 0; // 16-bit samples at -32768 or +32767
    bool atSizeLimit = false;
};

// The largest data chunk of a RIFF file whose data starts at `dataOffset`: the RIFF size field
// (the file's length less 8) must fit 32 bits, in whole sample frames.
uint64_t LargestDataBytes(int64_t dataOffset, int32_t blockAlign);

// `countClipped`: read the samples too (the whole file), not only the header.
WavCheck CheckWav(const std::string &path, bool countClipped);

} // namespace q2wav
