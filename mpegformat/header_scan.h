// SPDX-License-Identifier: MIT
// One pass over the frame headers of a stream, the frame data skipped: the frames in the order the
// engine's frame reader takes them, each with its offset, header and length, the bytes passed over
// before it and whether it is an information frame. The frame index of the engine, q2wav's stream
// report and Kestrel's play length are built from it, each with its own rules above it, so that
// all three count the frames that playback meets.
//
// A frame is taken where the reader takes one: in sync, any usable header where the last frame
// ended; otherwise a search, byte by byte, for a usable header that the frame after it confirms
// (a header of the same stream after it; or nothing after it to compare with, at the end of the
// data, for a stream already known or a first frame; or a tag after it; or, for the first frame,
// its place at the very start of the data). A header needs at least one byte of data after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "mpegformat/frame_word.h"
#include "mpegformat/information_frame.h"
#include "mpegformat/trailing_tags.h"

namespace mpegformat {

// Frames of one free-format stream share every header bit above the padding bit.
inline constexpr uint32_t kFreeFormatMask = 0xFFFFFC00u;

// The unpadded length of the free-format frame whose header is `word`, measured in
// `ahead[0..got)` (the frame first): the distance to the next header of the same stream that a
// third header one frame further on confirms, or the end of the data there (`bytesToEnd` from the
// frame's start). 0 when no such length is found.
int32_t MeasureFreeFormatSlots(uint32_t word, const uint8_t *ahead, int32_t got, uint64_t bytesToEnd);

// Whether the search takes a decodable header `word` at `at` whose frame is `length` bytes long,
// in data [begin, end): the frame after it starts with a header of the same stream; or nothing
// follows to compare with (`following` null: fewer than 4 bytes there, the last frame, perhaps
// cut short) and its stream is known or none is yet; or it is the first frame and the data start
// with it; or a tag follows it. `firstWord`/`lastWord` are the headers of the first and the last
// frame taken (0 before the first).
bool SearchTakes(uint32_t word, uint64_t at, int32_t length, uint64_t begin, uint64_t end, uint32_t firstWord,
                 uint32_t lastWord, const uint8_t *following);

enum class FreeFormatRule {
    Stop,    // the pass stops at a measurable free-format frame (the frame reader measures it)
    Measure, // free-format frames are measured and taken like any other
};

struct ScanRules {
    FreeFormatRule freeFormat = FreeFormatRule::Stop;
    // The pass ends when this much time has passed (a slow disk, gigabytes of junk).
    std::chrono::nanoseconds budget = std::chrono::nanoseconds::max();
    // Called now and then in a long pass, so that a window stays responsive.
    std::function<void()> yield;
};

struct ScannedFrame {
    uint64_t offset = 0;
    FrameWord header;
    int32_t length = 0;       // bytes, header included (a cut last frame: its full length)
    uint64_t skipped = 0;     // bytes passed over before it since the last frame (or the start)
    bool information = false; // an information frame (Xing/Info/VBRI): no audio
    int32_t missingBytes = 0; // the data end this many bytes before the frame does
};

// Why a pass ended.
enum class ScanEnd {
    None,       // not yet
    DataEnd,    // the data ended: every frame was found
    OutOfTime,  // the budget ran out
    FreeFormat, // a free-format frame under FreeFormatRule::Stop
};

class HeaderScan {
public:
    // Scans [begin, end) through `read`, in large sequential blocks.
    HeaderScan(ByteReader read, uint64_t begin, uint64_t end, ScanRules rules = {});

    // The next frame; false when the pass has ended (Ended() says why).
    bool Next(ScannedFrame &frame);

    ScanEnd Ended() const { return ended_; }
    // Where the pass stands: after the last frame taken, or where it stopped searching.
    uint64_t Position() const { return at_; }
    // The information frame last met (Kind None before one).
    const VbrTag &InformationFrame() const { return information_; }

private:
    enum class Candidate { No, Frame, FreeFormatStop };

    int32_t At(uint64_t offset, int32_t n, const uint8_t *&bytes);
    uint64_t NextSyncByte(uint64_t offset, bool &late);
    bool Late();
    Candidate Decodable(uint64_t at, uint32_t word, FrameWord &header, int32_t &length);
    bool Confirmed(uint64_t at, uint32_t word, int32_t length);
    bool IsInformationFrame(uint64_t at, const FrameWord &header, int32_t length);

    ByteReader read_;
    uint64_t begin_, end_;
    ScanRules rules_;
    std::chrono::steady_clock::time_point deadline_;
    bool timed_;
    uint32_t steps_ = 0;

    std::vector<uint8_t> block_;
    uint64_t blockStart_ = 0;
    int32_t blockLength_ = 0;

    uint64_t at_;
    ScanEnd ended_ = ScanEnd::None;
    uint32_t firstWord_ = 0, lastWord_ = 0;
    int32_t freeFormatSlots_ = 0;
    uint32_t freeFormatWord_ = 0;
    VbrTag information_;
    // The last word of a fixed bit rate decoded, with its fields and frame length (0: none yet).
    uint32_t decodedWord_ = 0;
    FrameWord decoded_;
    int32_t decodedLength_ = 0;
};

} // namespace mpegformat
