// SPDX-License-Identifier: MIT
#include "mpegformat/header_scan.h"

#include <cstring>

namespace mpegformat {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kBlockBytes = 256 * 1024;

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool SameStream(uint32_t a, uint32_t b) {
    return ((a ^ b) & kStreamMask) == 0;
}

bool IsFreeFormat(uint32_t word) {
    return ((word >> 12) & 15u) == 0;
}

bool IsTagStart(const uint8_t *bytes) {
    return std::memcmp(bytes, "TAG", 3) == 0 || std::memcmp(bytes, "APET", 4) == 0 ||
           std::memcmp(bytes, "ID3", 3) == 0 || std::memcmp(bytes, "LYRI", 4) == 0;
}

// What MeasureFreeFormatSlots may look at: two frames of the longest length and a header.
constexpr int32_t kFreeFormatAhead = 2 * (kMaxFrameDataLength + 4) + 8;

} // namespace

int32_t MeasureFreeFormatSlots(uint32_t word, const uint8_t *ahead, int32_t got, uint64_t bytesToEnd) {
    const int32_t slotBytes = ((word >> 17) & 3u) == 3 ? 4 : 1;
    const int32_t padding = int32_t((word >> 9) & 1u);
    for (int32_t distance = 8; distance <= kMaxFrameDataLength + 4 && distance + 4 <= got; ++distance) {
        const uint32_t next = BigEndian32(ahead + distance);
        if ((next & kFreeFormatMask) != (word & kFreeFormatMask)) continue;
        const int32_t slots = distance - padding * slotBytes;
        if (slots <= 4) continue;
        const int32_t third = distance + slots + int32_t((next >> 9) & 1u) * slotBytes;
        if (third + 4 <= got ? (BigEndian32(ahead + third) & kFreeFormatMask) == (word & kFreeFormatMask)
                             : uint64_t(third) + 4 > bytesToEnd)
            return slots;
    }
    return 0;
}

bool SearchTakes(uint32_t word, uint64_t at, int32_t length, uint64_t begin, uint64_t end, uint32_t firstWord,
                 uint32_t lastWord, const uint8_t *following) {
    const bool known = firstWord != 0 && (SameStream(word, lastWord) || SameStream(word, firstWord));
    if (following == nullptr) return known || (firstWord == 0 && at + uint64_t(length) <= end);
    const uint32_t next = BigEndian32(following);
    if (LooksLikeHeader(next) && SameStream(next, word)) return true;
    if (firstWord == 0 && at == begin) return true;
    return IsTagStart(following);
}

HeaderScan::HeaderScan(ByteReader read, uint64_t begin, uint64_t end, ScanRules rules)
    : read_(std::move(read)), begin_(begin), end_(end), rules_(std::move(rules)),
      timed_(rules_.budget != std::chrono::nanoseconds::max()), block_(kBlockBytes), at_(begin) {
    if (timed_) deadline_ = Clock::now() + rules_.budget;
    if (end_ <= begin_) ended_ = ScanEnd::DataEnd;
}

// Points `bytes` at up to n (at most a block) bytes at `offset`; returns how many are there.
int32_t HeaderScan::At(uint64_t offset, int32_t n, const uint8_t *&bytes) {
    if (offset >= end_) return 0;
    if (uint64_t(n) > end_ - offset) n = int32_t(end_ - offset);
    if (offset < blockStart_ || offset + uint64_t(n) > blockStart_ + uint64_t(blockLength_)) {
        blockStart_ = offset;
        const uint64_t want = end_ - offset < uint64_t(kBlockBytes) ? end_ - offset : uint64_t(kBlockBytes);
        const int32_t got = read_(offset, block_.data(), int32_t(want));
        blockLength_ = got > 0 ? got : 0;
    }
    bytes = block_.data() + (offset - blockStart_);
    const int32_t held = int32_t(blockStart_ + uint64_t(blockLength_) - offset);
    return held < n ? held : n;
}

// Counts a step of the pass (a frame or a place searched); every so often looks at the clock and
// lets the caller's window work.
bool HeaderScan::Late() {
    ++steps_;
    if ((steps_ & 4095u) == 0 && rules_.yield) rules_.yield();
    return timed_ && (steps_ & 255u) == 0 && Clock::now() >= deadline_;
}

// The offset of the next byte 0xFF at or after `offset`, or the end; at the deadline, the offset
// reached with `late` set.
uint64_t HeaderScan::NextSyncByte(uint64_t offset, bool &late) {
    while (offset < end_) {
        if (timed_ && Clock::now() >= deadline_) {
            late = true;
            return offset;
        }
        const uint8_t *bytes = nullptr;
        const int32_t n = At(offset, kBlockBytes / 2, bytes);
        if (n <= 0) return end_;
        const void *found = std::memchr(bytes, 0xFF, size_t(n));
        if (found) return offset + uint64_t(static_cast<const uint8_t *>(found) - bytes);
        offset += uint64_t(n);
    }
    return end_;
}

// A word the reader could take for a header: no reserved field and a frame length known, from the
// bit rate or, for a free-format stream, measured.
HeaderScan::Candidate HeaderScan::Decodable(uint64_t at, uint32_t word, FrameWord &header, int32_t &length) {
    if (word == decodedWord_ && decodedLength_ > 0) { // most frames repeat the header word of one before
        header = decoded_;
        length = decodedLength_;
        return Candidate::Frame;
    }
    if (!LooksLikeHeader(word) || ((word >> 19) & 3u) == 1) return Candidate::No;
    header = ReadFrameWord(word);
    if (!header.Usable()) return Candidate::No;
    int32_t slots = 0;
    if (IsFreeFormat(word)) {
        if (rules_.freeFormat == FreeFormatRule::Measure && freeFormatSlots_ > 0 &&
            (word & kFreeFormatMask) == freeFormatWord_) {
            slots = freeFormatSlots_;
        } else {
            const uint8_t *ahead = nullptr;
            const int32_t got = At(at, kFreeFormatAhead, ahead);
            slots = MeasureFreeFormatSlots(word, ahead, got, end_ - at);
            if (slots == 0) return Candidate::No;
            if (rules_.freeFormat == FreeFormatRule::Stop) return Candidate::FreeFormatStop;
            freeFormatSlots_ = slots;
            freeFormatWord_ = word & kFreeFormatMask;
        }
    }
    length = header.FrameLength(slots);
    if (length <= 4 || length - 4 > kMaxFrameDataLength) return Candidate::No;
    if (slots == 0) {
        decodedWord_ = word;
        decoded_ = header;
        decodedLength_ = length;
    }
    return Candidate::Frame;
}

// Whether the search takes the header at `at`, by the reader's rule.
bool HeaderScan::Confirmed(uint64_t at, uint32_t word, int32_t length) {
    const uint64_t next = at + uint64_t(length);
    const uint8_t *following = nullptr;
    if (next + 4 > end_ || At(next, 4, following) < 4) following = nullptr;
    return SearchTakes(word, at, length, begin_, end_, firstWord_, lastWord_, following);
}

bool HeaderScan::IsInformationFrame(uint64_t at, const FrameWord &header, int32_t length) {
    if (header.layer != 3) return false;
    const uint8_t *bytes = nullptr;
    const int32_t got = At(at, length, bytes);
    const int32_t xing = XingTagOffset(header);
    auto holds = [&](int32_t offset, const char *id) {
        return offset >= 0 && offset + 4 <= got && std::memcmp(bytes + offset, id, 4) == 0;
    };
    // The identifiers first, so that an ordinary frame is not copied for the full reading.
    if (!(holds(xing, "Xing") || holds(xing, "Info") || holds(xing + 2, "Xing") || holds(xing + 2, "Info") ||
          holds(36, "VBRI")))
        return false;
    std::vector<uint8_t> frame(size_t(length), 0);
    std::memcpy(frame.data(), bytes, size_t(got));
    VbrTag tag = ReadInformationFrame(header, frame.data(), length);
    if (!tag.Present()) return false;
    information_ = std::move(tag);
    return true;
}

bool HeaderScan::Next(ScannedFrame &frame) {
    if (ended_ != ScanEnd::None) return false;
    if (Late()) {
        ended_ = ScanEnd::OutOfTime;
        return false;
    }
    const uint8_t *bytes = nullptr;
    if (at_ + 4 > end_ || At(at_, 4, bytes) < 4) {
        ended_ = ScanEnd::DataEnd;
        return false;
    }
    uint32_t word = BigEndian32(bytes);
    FrameWord header;
    int32_t length = 0;
    Candidate kind = firstWord_ != 0 ? Decodable(at_, word, header, length) : Candidate::No;
    const uint64_t from = at_;
    if (kind == Candidate::No) {
        // Not a header in sequence: search byte by byte, stopping only at 0xFF bytes, for a
        // frame that the reader would take.
        for (uint64_t p = firstWord_ != 0 ? at_ + 1 : at_;; ++p) {
            bool late = Late();
            if (!late) p = NextSyncByte(p, late);
            if (late) {
                at_ = p;
                ended_ = ScanEnd::OutOfTime;
                return false;
            }
            if (p + 4 > end_ || At(p, 4, bytes) < 4) {
                at_ = end_;
                ended_ = ScanEnd::DataEnd;
                return false;
            }
            word = BigEndian32(bytes);
            kind = Decodable(p, word, header, length);
            if (kind == Candidate::FreeFormatStop) {
                at_ = p;
                ended_ = ScanEnd::FreeFormat;
                return false;
            }
            if (kind == Candidate::Frame && Confirmed(p, word, length)) {
                at_ = p;
                break;
            }
        }
    } else if (kind == Candidate::FreeFormatStop) {
        ended_ = ScanEnd::FreeFormat;
        return false;
    }

    // The reader needs at least one byte of the frame's data.
    if (at_ + 4 >= end_) {
        ended_ = ScanEnd::DataEnd;
        return false;
    }
    if (firstWord_ == 0) firstWord_ = word;
    lastWord_ = word;
    frame.offset = at_;
    frame.header = header;
    frame.length = length;
    frame.skipped = at_ - from;
    frame.information = IsInformationFrame(at_, header, length);
    const uint64_t next = at_ + uint64_t(length);
    frame.missingBytes = next > end_ ? int32_t(next - end_) : 0;
    at_ = next < end_ ? next : end_;
    return true;
}

} // namespace mpegformat
