// SPDX-License-Identifier: MIT
// The frame index of a stream: one pass over its frame headers at open, the frame data skipped,
// that gives the number of audio frames, where the frames really end and where each one begins.
// Without it a variable bit rate stream that has no information frame could only be measured by
// the bit rate of the frame at hand: its length would jump while it plays and its seeks would land
// far from the time asked for.
//
// The pass is mpegformat's HeaderScan, which takes a frame where the frame reader would take one
// (the same tests of a header and of the header after it), so that the counts and offsets are
// those that playback meets; this class keeps the marks to seek by above it. It is bounded in
// time; a pass that runs out of time leaves an index of the part it covered. It stops at a
// free-format stream, whose frame lengths the reader measures as it reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace q2 {

class FileReader;

class FrameIndex {
public:
    // Scans [begin, end) of `file`: a frame at `begin` is taken without a second header after it
    // (as the frame reader takes the first frame of the audio). Gives up when `budget` has passed.
    void Build(FileReader &file, uint64_t begin, uint64_t end, std::chrono::nanoseconds budget);

    // The pass reached the end of the data: the counts are those of the whole stream.
    bool Complete() const { return complete_; }
    bool HasFrames() const { return firstFrame_ >= 0; }
    // Offset of the first frame (an information frame included); -1 when none was found.
    int64_t FirstFrame() const { return firstFrame_; }
    // Before a first frame is found: [begin, SearchedTo) holds no frame the reader would take.
    uint64_t SearchedTo() const { return searchedTo_; }
    // One past the last frame found (at most the end of the data).
    uint64_t FramesEnd() const { return framesEnd_; }
    // Audio frames found (information frames are not audio) and the bytes they cover.
    uint32_t AudioFrames() const { return audioFrames_; }
    uint64_t AudioBytes() const { return audioBytes_; }
    // Where the pass stopped (the end of the data when complete).
    uint64_t ScannedTo() const { return scannedTo_; }

    // File offset of audio frame `index` (0 = the first audio frame); false beyond the frames found.
    bool AudioFrameOffset(FileReader &file, uint32_t index, uint64_t &offset) const;

private:
    struct Mark {
        uint32_t index;  // audio frame number
        uint64_t offset; // its header
        bool forced;     // the frame does not directly follow the one before (bytes skipped)
    };
    void AddMark(uint32_t index, uint64_t offset, bool forced);

    // A mark every stride_ frames, and one wherever frames are not contiguous, so that any frame
    // is reached from the mark before it by adding frame lengths.
    static constexpr size_t MaxMarks = 1u << 16;
    std::vector<Mark> marks_;
    uint32_t stride_ = 16;

    bool complete_ = false;
    int64_t firstFrame_ = -1;
    uint64_t searchedTo_ = 0;
    uint64_t framesEnd_ = 0;
    uint64_t scannedTo_ = 0;
    uint32_t audioFrames_ = 0;
    uint64_t audioBytes_ = 0;
};

} // namespace q2
