// SPDX-License-Identifier: MIT
#include "input/stream_scan.h"

#include <cstring>

#include "input/file_reader.h"
#include "input/frame_header.h"
#include "input/vbr_tag.h"

namespace q2 {

namespace {

using Clock = std::chrono::steady_clock;

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Large sequential reads over [begin, end) of the file, so that one pass costs a read per block
// rather than one per header. It reads beside the frame reader's own buffer and position.
class BlockWindow {
public:
    static constexpr int32_t BlockBytes = 256 * 1024;

    BlockWindow(FileReader &file, uint64_t end) : file_(file), end_(end), block_(BlockBytes) {}

    uint64_t End() const { return end_; }

    // Points `bytes` at up to n (at most BlockBytes) bytes at `offset`; returns how many are there.
    int32_t At(uint64_t offset, int32_t n, const uint8_t *&bytes) {
        if (offset >= end_) return 0;
        if (uint64_t(n) > end_ - offset) n = int32_t(end_ - offset);
        if (offset < start_ || offset + uint64_t(n) > start_ + uint64_t(length_)) Load(offset);
        bytes = block_.data() + (offset - start_);
        const int32_t held = int32_t(start_ + uint64_t(length_) - offset);
        return held < n ? held : n;
    }

    // The offset of the next byte 0xFF at or after `offset`, or End(); at the deadline, the
    // offset reached with `late` set.
    uint64_t NextSyncByte(uint64_t offset, Clock::time_point deadline, bool &late) {
        while (offset < end_) {
            if (Clock::now() >= deadline) {
                late = true;
                return offset;
            }
            const uint8_t *bytes = nullptr;
            const int32_t n = At(offset, BlockBytes / 2, bytes);
            if (n <= 0) return end_;
            const void *found = std::memchr(bytes, 0xFF, size_t(n));
            if (found) return offset + uint64_t(static_cast<const uint8_t *>(found) - bytes);
            offset += uint64_t(n);
        }
        return end_;
    }

private:
    void Load(uint64_t offset) {
        start_ = offset;
        const uint64_t want = end_ - offset < uint64_t(BlockBytes) ? end_ - offset : uint64_t(BlockBytes);
        const int32_t got = file_.ReadAt(offset, block_.data(), int32_t(want));
        length_ = got > 0 ? got : 0;
    }

    FileReader &file_;
    uint64_t end_;
    std::vector<uint8_t> block_;
    uint64_t start_ = 0;
    int32_t length_ = 0;
};

bool IsTagStart(const uint8_t *bytes) {
    return std::memcmp(bytes, "TAG", 3) == 0 || std::memcmp(bytes, "APET", 4) == 0 ||
           std::memcmp(bytes, "ID3", 3) == 0 || std::memcmp(bytes, "LYRI", 4) == 0;
}

bool SameStream(uint32_t a, uint32_t b) {
    return ((a ^ b) & HeaderStreamMask) == 0;
}

bool IsFreeFormat(uint32_t word) {
    return ((word >> 12) & 15u) == 0;
}

// Whether the frame reader's search takes the word at `at` for a frame: a decodable header whose
// successor starts with a header of the same stream, or the frame the audio starts with, or one
// that a tag or the end of the data follows. `first`/`last` are the remembered header words (0
// before the first frame).
bool Confirmed(BlockWindow &window, uint64_t at, uint32_t word, const FrameHeader &header, uint64_t begin,
               uint32_t first, uint32_t last) {
    const uint64_t next = at + uint64_t(header.FrameLength);
    const bool known = first != 0 && (SameStream(word, last) || SameStream(word, first));
    const uint8_t *bytes = nullptr;
    if (next + 4 > window.End() || window.At(next, 4, bytes) < 4)
        return known || (first == 0 && next <= window.End());
    const uint32_t following = BigEndian32(bytes);
    if (LooksLikeHeader(following) && SameStream(following, word)) return true;
    if (first == 0 && at == begin) return true;
    return IsTagStart(bytes);
}

// Whether the reader could measure a free-format frame at `at`: a header of the same stream
// follows at some distance, and a third one a frame further on (or the data ends there).
bool MeasurableFreeFormat(BlockWindow &window, uint64_t at, uint32_t word) {
    constexpr uint32_t match = 0xFFFFFC00u;
    const uint8_t *ahead = nullptr;
    const int32_t got = window.At(at, 2 * (MaxFrameDataLength + 4) + 8, ahead);
    const int32_t slotBytes = ((word >> 17) & 3u) == 3 ? 4 : 1;
    const int32_t padding = int32_t((word >> 9) & 1u);
    for (int32_t distance = 8; distance <= MaxFrameDataLength + 4 && distance + 4 <= got; ++distance) {
        const uint32_t next = BigEndian32(ahead + distance);
        if ((next & match) != (word & match)) continue;
        const int32_t slots = distance - padding * slotBytes;
        if (slots <= 4) continue;
        const int32_t third = distance + slots + int32_t((next >> 9) & 1u) * slotBytes;
        if (third + 4 <= got ? (BigEndian32(ahead + third) & match) == (word & match)
                             : at + uint64_t(third) + 4 > window.End())
            return true;
    }
    return false;
}

enum class Candidate { No, Frame, Unmeasurable };

// A word the search could stop at: no reserved version, a frame length known from the header.
// A free-format stream is left to the frame reader, which measures it; the pass stops there.
Candidate Decodable(BlockWindow &window, uint64_t at, uint32_t word, FrameHeader &header) {
    if (!LooksLikeHeader(word) || ((word >> 19) & 3u) == 1) return Candidate::No;
    if (IsFreeFormat(word))
        return MeasurableFreeFormat(window, at, word) ? Candidate::Unmeasurable : Candidate::No;
    return DecodeHeaderWord(word, header) == HeaderFault::None ? Candidate::Frame : Candidate::No;
}

bool IsInformationFrame(BlockWindow &window, uint64_t at, const FrameHeader &header) {
    if (header.Layer != 3) return false;
    const uint8_t *bytes = nullptr;
    const int32_t got = window.At(at, header.FrameLength, bytes);
    const int32_t xing = XingTagOffset(header);
    auto holds = [&](int32_t offset, const char *id) {
        return offset >= 0 && offset + 4 <= got && std::memcmp(bytes + offset, id, 4) == 0;
    };
    if (!(holds(xing, "Xing") || holds(xing, "Info") || holds(xing + 2, "Xing") || holds(xing + 2, "Info") ||
          holds(36, "VBRI")))
        return false;
    static thread_local uint8_t frame[4 + MaxFrameDataLength];
    std::memset(frame, 0, size_t(header.FrameLength));
    std::memcpy(frame, bytes, size_t(got));
    return ParseVbrTag(header, frame, header.FrameLength).Present();
}

constexpr size_t MaxForcedMarks = 1u << 18;

} // namespace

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
    if (end <= begin) {
        complete_ = true;
        return;
    }
    const Clock::time_point deadline = Clock::now() + budget;
    BlockWindow window(file, end);
    uint32_t firstWord = 0, lastWord = 0;
    bool contiguous = false; // the frame at `at` directly follows the last audio frame
    uint64_t at = begin;
    uint32_t steps = 0;
    FrameHeader header;

    for (;;) {
        if ((++steps & 255u) == 0 && Clock::now() >= deadline) break;
        const uint8_t *bytes = nullptr;
        if (at + 4 > end || window.At(at, 4, bytes) < 4) {
            complete_ = true;
            break;
        }
        uint32_t word = BigEndian32(bytes);
        Candidate kind = firstWord != 0 ? Decodable(window, at, word, header) : Candidate::No;
        if (kind == Candidate::No) {
            // Not a header in sequence: search byte by byte, stopping only at 0xFF bytes, for a
            // frame that the reader would take.
            bool found = false;
            for (uint64_t p = firstWord != 0 ? at + 1 : at;; ++p) {
                if ((++steps & 255u) == 0 && Clock::now() >= deadline) {
                    at = p;
                    break;
                }
                bool late = false;
                p = window.NextSyncByte(p, deadline, late);
                if (late) {
                    at = p;
                    break;
                }
                if (p + 4 > end || window.At(p, 4, bytes) < 4) {
                    at = end;
                    break;
                }
                word = BigEndian32(bytes);
                kind = Decodable(window, p, word, header);
                if (kind == Candidate::Unmeasurable) {
                    at = p;
                    break;
                }
                if (kind == Candidate::Frame &&
                    Confirmed(window, p, word, header, begin, firstWord, lastWord)) {
                    at = p;
                    found = true;
                    break;
                }
            }
            if (firstWord == 0) searchedTo_ = at;
            if (!found) {
                if (at >= end) complete_ = true;
                break;
            }
            contiguous = false;
        } else if (kind == Candidate::Unmeasurable) {
            break;
        }

        // A frame at `at`, decoded into `header`. The reader needs at least one data byte.
        if (at + 4 >= end && header.DataLength > 0) {
            complete_ = true;
            break;
        }
        if (firstWord == 0) {
            firstWord = word;
            firstFrame_ = int64_t(at);
        }
        lastWord = word;
        const uint64_t next = at + uint64_t(header.FrameLength);
        if (IsInformationFrame(window, at, header)) {
            contiguous = false;
        } else {
            AddMark(audioFrames_, at, !contiguous);
            if (marks_.size() > MaxForcedMarks) break; // too damaged to index
            ++audioFrames_;
            audioBytes_ += (next < end ? next : end) - at;
            contiguous = true;
        }
        framesEnd_ = next < end ? next : end;
        at = next;
        scannedTo_ = framesEnd_;
    }
    if (!complete_ && at > scannedTo_) scannedTo_ = at;
    if (complete_) scannedTo_ = end;
}

bool FrameIndex::AudioFrameOffset(FileReader &file, uint32_t index, uint64_t &offset) const {
    if (index >= audioFrames_ || marks_.empty()) return false;
    // The last mark at or before the frame.
    size_t low = 0, high = marks_.size();
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (marks_[middle].index <= index)
            low = middle;
        else
            high = middle;
    }
    uint64_t at = marks_[low].offset;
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
