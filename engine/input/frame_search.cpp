// SPDX-License-Identifier: MIT
#include "input/frame_search.h"

#include "input/stream_file.h"
#include "mpegformat/header_scan.h"

namespace q2 {

namespace {

constexpr int32_t StreamFault = 5;

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Free-format frames of one stream share every header bit above the padding bit.
constexpr uint32_t FreeFormatMatchMask = mpegformat::kFreeFormatMask;

} // namespace

FrameSearch::FrameSearch(EngineContext &context, StreamFile &file)
    : context_(context), file_(file), bytes_(file.Bytes()) {}

FrameRead FrameSearch::NextHeader(FrameHeader &header, int64_t &budget, uint32_t &word, uint64_t &offset) {
    for (;;) {
        if (budget <= 0) return FrameRead::Searching;
        word = 0;
        offset = bytes_.Position();

        if (synced_ || (firstHeaderWord_ != 0 && context_.ResyncEnabled == 0)) {
            if (!ReadWord(word)) return FrameRead::End;
            if (word == lastHeaderWord_ && header.HeaderWord == word) {
                header.HeaderChanged = 0;
            } else if (LooksLikeHeader(word)) {
                const HeaderFault fault = DecodeAt(word, offset, header);
                if (fault != HeaderFault::None) {
                    RecordError(StreamFault);
                    BreakSequence();
                    bytes_.Seek(offset + 1);
                    return FrameRead::Searching;
                }
                header.HeaderChanged = 1;
            } else {
                if ((word & HeaderSyncMask) == HeaderSyncMask) RecordError(StreamFault);
                BreakSequence();
                if (context_.ResyncEnabled == 0)
                    return FrameRead::Searching; // the next call tries the following word
                bytes_.Seek(offset + 1);
                budget -= 4;
                continue;
            }
        } else {
            const FrameRead found = Search(word, offset, budget);
            if (found != FrameRead::Frame) return found;
            const HeaderFault fault = DecodeAt(word, offset, header);
            if (fault != HeaderFault::None) { // the search only passes decodable words
                RecordError(StreamFault);
                bytes_.Seek(offset + 1);
                return FrameRead::Searching;
            }
            header.HeaderChanged = 1;
        }

        if (firstHeaderWord_ == 0) {
            firstHeaderWord_ = word;
            firstFrameOffset_ = int64_t(offset);
        }
        lastHeaderWord_ = word;
        synced_ = true;
        return FrameRead::Frame;
    }
}

void FrameSearch::BreakSequence() {
    synced_ = false;
    sequenceBroken_ = true;
}

bool FrameSearch::MeasureFreeFormat(uint32_t word, uint64_t offset) {
    // The frame length is the distance to the next header of the same stream; a third header one
    // frame further on (or the end of the data) confirms it, so a false sync in the data is passed by.
    static thread_local uint8_t ahead[2 * (MaxFrameDataLength + 4) + 8];
    const int32_t got = bytes_.PeekAt(offset, ahead, int32_t(sizeof ahead));
    const uint64_t toEnd = bytes_.End() > offset ? bytes_.End() - offset : 0;
    const int32_t slots = mpegformat::MeasureFreeFormatSlots(word, ahead, got, toEnd);
    if (slots == 0) return false;
    freeFormatSlots_ = slots;
    freeFormatWord_ = word & FreeFormatMatchMask;
    return true;
}

// Decodes a header word found at `offset`. A free-format word takes the frame length measured for
// its stream; a free-format stream of another format (files joined) is measured anew.
HeaderFault FrameSearch::DecodeAt(uint32_t word, uint64_t offset, FrameHeader &header) {
    const bool freeFormat = ((word >> 12) & 15u) == 0;
    if (freeFormat && (freeFormatSlots_ == 0 || (word & FreeFormatMatchMask) != freeFormatWord_)) {
        const int32_t kept = freeFormatSlots_;
        const uint32_t keptWord = freeFormatWord_;
        if (!MeasureFreeFormat(word, offset)) {
            freeFormatSlots_ = kept;
            freeFormatWord_ = keptWord;
            return DecodeHeaderWord(word, header, 0);
        }
    }
    return DecodeHeaderWord(word, header, freeFormat ? freeFormatSlots_ : 0);
}

int32_t FrameSearch::CandidateLength(uint32_t word, uint64_t offset) {
    FrameHeader probe;
    return DecodeAt(word, offset, probe) == HeaderFault::None ? probe.FrameLength : 0;
}

// A word found by the search is taken for a frame header only when the frame after it starts with a
// header of the same stream: random data and picture bytes often look like one header, rarely like two.
// The rule is mpegformat's, which the header scan under the frame index follows too.
bool FrameSearch::Acceptable(uint32_t word, uint64_t offset) {
    if (!LooksLikeHeader(word) || ((word >> 19) & 3) == 1) return false;
    const int32_t length = CandidateLength(word, offset);
    if (length <= 0) return false;
    const uint64_t next = offset + uint64_t(length);
    uint8_t bytes[4];
    const bool following = next + 4 <= file_.AudioEnd() && bytes_.PeekAt(next, bytes, 4) == 4;
    return mpegformat::SearchTakes(word, offset, length, file_.AudioStart(), file_.AudioEnd(),
                                   firstHeaderWord_, lastHeaderWord_, following ? bytes : nullptr);
}

// Shifts the file byte by byte through a 32-bit word until it holds an acceptable header.
// Frame: found (the position is after the header word); Searching: budget used up (the next call
// goes on from here); End: end of the data.
FrameRead FrameSearch::Search(uint32_t &word, uint64_t &offset, int64_t &budget) {
    uint8_t bytes[4];
    const uint64_t start = bytes_.Position();
    if (bytes_.PeekAt(start, bytes, 4) < 4) {
        bytes_.Seek(bytes_.End() > start ? bytes_.End() : start);
        return FrameRead::End;
    }
    bytes_.Seek(start + 4);
    uint32_t candidate = BigEndian32(bytes);
    for (;;) {
        const uint64_t at = bytes_.Position() - 4;
        if (LooksLikeHeader(candidate) && Acceptable(candidate, at)) {
            word = candidate;
            offset = at;
            return FrameRead::Frame;
        }
        if (--budget <= 0) {
            bytes_.Seek(at + 1);
            return FrameRead::Searching;
        }
        if ((candidate & 0xFFu) != 0xFFu && (candidate & 0xFF00u) != 0xFF00u &&
            (candidate & 0xFF0000u) != 0xFF0000u) {
            // No header can start before the next 0xFF byte: zeros and other junk are passed at
            // the speed of a memory scan, counted against the budget all the same.
            budget -= int64_t(bytes_.SkipTo(0xFF, budget > 0 ? uint64_t(budget) : 0));
            const uint64_t next = bytes_.Position();
            if (bytes_.PeekAt(next, bytes, 4) < 4) {
                bytes_.Seek(bytes_.End() > next ? bytes_.End() : next);
                return FrameRead::End;
            }
            if (budget <= 0 && next < bytes_.End()) {
                bytes_.Seek(next);
                return FrameRead::Searching;
            }
            bytes_.Seek(next + 4);
            candidate = BigEndian32(bytes);
            continue;
        }
        const int32_t byte = bytes_.ReadByte();
        if (byte < 0) return FrameRead::End;
        candidate = candidate << 8 | uint32_t(byte);
    }
}

bool FrameSearch::ReadWord(uint32_t &word) {
    uint8_t bytes[4];
    if (bytes_.Read(bytes, 4) != 4) return false;
    word = BigEndian32(bytes);
    return true;
}

} // namespace q2
