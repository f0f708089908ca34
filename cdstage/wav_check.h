// SPDX-License-Identifier: MIT
// A WAV file the engine finished, read back: its format, its length, the samples at full scale
// (where the decoded signal went over and was clipped), whether it is whole, and whether it
// stopped at the largest size a RIFF file can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cdstage {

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

// A WAV file written, with its facts read back.
struct WavFile {
    std::string path;
    WavCheck wav;
};

// The largest data chunk of a RIFF file whose data starts at `dataOffset`: the RIFF size field
// (the file's length less 8) must fit 32 bits, in whole sample frames.
uint64_t LargestDataBytes(int64_t dataOffset, int32_t blockAlign);

// Samples at either end of the 16-bit range (-32768 or 32767) among `count` samples.
int64_t CountFullScale(const int16_t *samples, size_t count);

// `countClipped`: read the samples too (the whole file), not only the header.
WavCheck CheckWav(const std::string &path, bool countClipped);

// Counts the samples at full scale of a WAV file while it is being written, a little after each
// write, so that the finished file is not read again from its start.
class FullScaleCounter {
public:
    FullScaleCounter() = default;
    ~FullScaleCounter();
    FullScaleCounter(const FullScaleCounter &) = delete;
    FullScaleCounter &operator=(const FullScaleCounter &) = delete;

    // Follows the file that `path` names now (the file, not the name: it may be renamed).
    void Attach(const std::string &path);
    // Counts what has been written since the last call.
    void Advance();
    // Completes the count for the finished file that `path` names: the count when it is the file
    // followed and holds at least what was counted, otherwise -1.
    int64_t Finish(const std::string &path, const WavCheck &finished);

private:
    int fd_ = -1;
    int64_t dataOffset_ = -1;
    uint64_t counted_ = 0;
    int64_t clipped_ = 0;
};

} // namespace cdstage
