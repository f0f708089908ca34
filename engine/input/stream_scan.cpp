// SPDX-License-Identifier: MIT
#include "input/stream_scan.h"

#include "input/file_reader.h"
#include "input/frame_header.h"
#include "mpegformat/header_scan.h"

namespace q2 {

namespace {

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr size_t MaxForcedMarks = 1u << 18;

} // namespace

// A regular mark is kept when its index is a multiple of the stride. A forced mark records a break
// that frame lengths cannot bridge, so thinning never drops it. When the stride goes from 4 to 8,
// regular mark 12 goes and 16 stays.
void FrameIndex::AddMark(uint32_t index, uint64_t offset, bool forced) {
    if (!forced && index % stride_ != 0) return;
    marks_.push_back(Mark{index, offset, forced});
    if (marks_.size() <= MaxMarks) return;
    // Half as many regular marks: every second one goes.
    stride_ *= 2;
    size_t kept = 0;
    for (const Mark &mark : marks_)
        if (mark.forced || mark.index % stride_ == 0) marks_[kept++] = mark;
    marks_.resize(kept);
}

void FrameIndex::Build(FileReader &file, uint64_t begin, uint64_t end, std::chrono::nanoseconds budget) {
    *this = FrameIndex{};
    searchedTo_ = scannedTo_ = framesEnd_ = begin;
    // The pass reads beside the frame reader's own buffer and position.
    mpegformat::HeaderScan scan(
        [&file](uint64_t offset, uint8_t *to, int32_t count) { return file.ReadAt(offset, to, count); },
        begin, end, mpegformat::ScanRules{mpegformat::FreeFormatRule::Stop, budget, {}});
    bool contiguous = false; // the frame directly follows the last audio frame
    mpegformat::ScannedFrame frame;
    uint64_t stoppedAt = 0;
    bool tooDamaged = false;
    while (scan.Next(frame)) {
        if (firstFrame_ < 0) firstFrame_ = int64_t(frame.offset);
        if (frame.skipped > 0) contiguous = false;
        const uint64_t next = frame.offset + uint64_t(frame.length);
        if (frame.information) {
            // Stepping by frame length from an earlier mark would land on this frame and count it
            // as audio, so the next audio frame gets a forced mark.
            contiguous = false;
        } else {
            AddMark(audioFrames_, frame.offset, !contiguous);
            // Tested before the frame is counted, so the totals cover only the frames before
            // stoppedAt and an estimate can extrapolate from there.
            if (marks_.size() > MaxForcedMarks) { // too damaged to index
                stoppedAt = frame.offset;
                tooDamaged = true;
                break;
            }
            ++audioFrames_;
            // A frame cut off by the end adds only the bytes present: offset 1000, length 417 and
            // end 1200 add 200.
            audioBytes_ += (next < end ? next : end) - frame.offset;
            contiguous = true;
        }
        framesEnd_ = scannedTo_ = next < end ? next : end;
    }
    if (!tooDamaged) stoppedAt = scan.Position();
    if (firstFrame_ < 0)
        searchedTo_ = stoppedAt;
    else
        searchedTo_ = uint64_t(firstFrame_);
    // Only a complete pass moves scannedTo_ to the end, which leaves no rest to extrapolate over.
    complete_ = !tooDamaged && scan.Ended() == mpegformat::ScanEnd::DataEnd;
    if (complete_)
        scannedTo_ = end;
    else if (stoppedAt > scannedTo_)
        scannedTo_ = stoppedAt;
}

bool FrameIndex::AudioFrameOffset(FileReader &file, uint32_t index, uint64_t &offset) const {
    if (index >= audioFrames_ || marks_.empty()) return false;
    // The last mark at or before the frame.
    size_t low = 0, high = marks_.size();
    // Marks ascend by index and the first audio frame is always marked, so marks_[low].index never
    // exceeds the wanted index.
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (marks_[middle].index <= index)
            low = middle;
        else
            high = middle;
    }
    uint64_t at = marks_[low].offset;
    // Frames between two marks are adjacent, so adding each length reaches the next header. An
    // unreadable or invalid header returns false with offset untouched, and SeekOffsetForFrame
    // then estimates.
    for (uint32_t k = marks_[low].index; k < index; ++k) {
        uint8_t bytes[4];
        FrameHeader header;
        if (file.ReadAt(at, bytes, 4) < 4 ||
            DecodeHeaderWord(BigEndian32(bytes), header) != HeaderFault::None)
            return false;
        at += uint64_t(header.FrameLength);
    }
    offset = at;
    return true;
}

} // namespace q2
