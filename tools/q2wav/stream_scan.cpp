// SPDX-License-Identifier: MIT
#include "stream_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "mpegformat/frame_word.h"
#include "mpegformat/information_frame.h"
#include "mpegformat/trailing_tags.h"

namespace q2wav {

namespace {

// Reads the file through a window of fixed size, so that a scan costs a few pages of memory
// whatever the size of the file.
class Window {
public:
    // Not blocking: a FIFO put at the name after the inputs were listed never holds up the open.
    explicit Window(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat info;
        if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    }
    ~Window() {
        if (fd_ >= 0) close(fd_);
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    bool Open() const { return fd_ >= 0; }
    int64_t Size() const { return size_; }

    // `count` bytes at `offset` (at most kSpan), or null when they are not all in the file.
    const uint8_t *At(int64_t offset, int32_t count) {
        if (offset < 0 || count > kSpan || offset + count > size_) return nullptr;
        if (offset < start_ || offset + count > start_ + filled_) {
            start_ = offset;
            filled_ = 0;
            while (filled_ < kBytes) {
                const ssize_t n = pread(fd_, buffer_ + filled_, kBytes - filled_, start_ + filled_);
                if (n <= 0) break;
                filled_ += n;
            }
            if (offset + count > start_ + filled_) return nullptr;
        }
        return buffer_ + (offset - start_);
    }

    static constexpr int32_t kSpan = 8192; // longer than any frame

private:
    static constexpr int64_t kBytes = 64 * 1024;
    int fd_;
    int64_t size_ = 0;
    int64_t start_ = 0;
    int64_t filled_ = 0;
    uint8_t buffer_[kBytes];
};

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Little32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

using Header = mpegformat::FrameWord;

// The bits that stay the same from frame to frame of one stream: sync, version, layer, rate.
constexpr uint32_t kStreamMask = mpegformat::kStreamMask;
// Those and the bit rate and protection: what a free-format stream repeats exactly.
constexpr uint32_t kFreeFormatMask = 0xFFFFFC00;

class Scanner {
public:
    Scanner(Window &file, int64_t begin, int64_t end) : file_(file), begin_(begin), end_(end) {}

    StreamScan Run() {
        StreamScan scan;
        scan.readable = true;
        int64_t at = begin_;
        bool first = true;
        while (at < end_) {
            uint32_t word = 0;
            int32_t length = 0;
            if (!first && HeaderAt(at, word, length)) {
                // in sequence
            } else {
                const int64_t found = Search(at, word, length);
                if (found < 0) {
                    if (first)
                        scan.junkBefore += end_ - at;
                    else
                        scan.junkAfter += end_ - at;
                    break;
                }
                if (first) {
                    scan.junkBefore += found - at;
                } else {
                    ++scan.resyncs;
                    scan.junkInside += found - at;
                }
                at = found;
            }
            const Header h = mpegformat::ReadFrameWord(word);
            if (first && h.layer == 3) ReadInformationFrame(at, h, length, scan);
            if (!(first && scan.informationFrame)) {
                if (scan.parts.empty() || scan.parts.back().rate != h.sampleRate)
                    scan.parts.push_back({h.sampleRate, 0, 0});
                ++scan.parts.back().frames;
                scan.parts.back().samples += h.samplesPerFrame;
                ++scan.frames;
                scan.lastFrameSamples = h.samplesPerFrame;
            }
            first = false;
            if (at + length > end_) {
                scan.lastFrameCut = true;
                scan.cutBytesMissing = static_cast<int32_t>(at + length - end_);
                break;
            }
            at += length;
        }
        return scan;
    }

private:
    // A plausible header at `at`, and its frame length. Any header right after a frame continues
    // the stream, whatever its format: a change there is a stream joined to another.
    bool HeaderAt(int64_t at, uint32_t &word, int32_t &length) {
        const uint8_t *p = file_.At(at, 4);
        if (p == nullptr || at + 4 > end_) return false;
        word = Big32(p);
        const Header h = mpegformat::ReadFrameWord(word);
        if (!h.Usable()) return false;
        length = h.FrameLength();
        if (length == 0) length = FreeFormatLength(at, word);
        return length > 4;
    }

    // A free-format frame ends where the next header of the same format starts.
    int32_t FreeFormatLength(int64_t at, uint32_t word) {
        if (freeWord_ == (word & kFreeFormatMask) && freeSlots_ > 0)
            return freeSlots_ +
                   (((word >> 9) & 1) ? (mpegformat::ReadFrameWord(word).layer == 1 ? 4 : 1) : 0);
        const int32_t most = std::min<int64_t>(Window::kSpan - 4, end_ - at - 4);
        const uint8_t *p = file_.At(at, std::max(most + 4, 4));
        if (p == nullptr) return 0;
        for (int32_t distance = 8; distance <= most; ++distance) {
            if ((Big32(p + distance) & kFreeFormatMask) != (word & kFreeFormatMask)) continue;
            const int32_t slotBytes = mpegformat::ReadFrameWord(word).layer == 1 ? 4 : 1;
            freeWord_ = word & kFreeFormatMask;
            freeSlots_ = distance - (((word >> 9) & 1) ? slotBytes : 0);
            return distance;
        }
        return 0;
    }

    // The next frame at or after `from` whose following frame confirms it (or that ends the data).
    int64_t Search(int64_t from, uint32_t &word, int32_t &length) {
        for (int64_t at = from; at + 4 <= end_; ++at) {
            const uint8_t *p = file_.At(at, 2);
            if (p == nullptr) return -1;
            if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) continue;
            if (!HeaderAt(at, word, length)) continue;
            const int64_t next = at + length;
            uint32_t nextWord = 0;
            int32_t nextLength = 0;
            if (next == end_ ||
                (HeaderAt(next, nextWord, nextLength) && (nextWord & kStreamMask) == (word & kStreamMask)))
                return at;
        }
        return -1;
    }

    // An information frame ("Xing", "Info" or "VBRI") as first frame holds no audio; the LAME
    // tag after the first two carries the encoder's delay and padding.
    void ReadInformationFrame(int64_t at, const Header &h, int32_t length, StreamScan &scan) {
        const int32_t span = std::min(length, Window::kSpan);
        const uint8_t *frame = file_.At(at, span);
        if (frame == nullptr) return;
        const mpegformat::VbrTag tag = mpegformat::ReadInformationFrame(h, frame, span);
        scan.informationFrame = tag.Present();
        if (!tag.LameTagPresent) return;
        scan.tag.present = true;
        scan.tag.encoder.assign(tag.Encoder, strnlen(tag.Encoder, 9));
        scan.tag.delay = tag.EncoderDelay;
        scan.tag.padding = tag.EncoderPadding;
    }

    Window &file_;
    int64_t begin_, end_;
    uint32_t freeWord_ = 0;
    int32_t freeSlots_ = 0;
};

// The audio's bounds: after ID3 version 2 tags or inside a RIFF wrapper's data chunk, and before
// the trailing tags (ID3 version 1, APE, Lyrics3, ID3 version 2 with a footer).
void AudioBounds(Window &file, int64_t &begin, int64_t &end) {
    begin = 0;
    end = file.Size();
    if (const uint8_t *p = file.At(0, 12);
        p != nullptr && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0) {
        int64_t at = 12;
        while (const uint8_t *chunk = file.At(at, 8)) {
            const uint32_t size = Little32(chunk + 4);
            if (std::memcmp(chunk, "data", 4) == 0) {
                begin = at + 8;
                end = std::min<int64_t>(end, begin + size);
                break;
            }
            at += 8 + size + (size & 1);
        }
    }
    while (const uint8_t *p = file.At(begin, 10)) {
        if (std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF) break;
        const int64_t size =
            int64_t(p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F);
        begin += 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    // The trailing tags as the engine finds them, so that junk after the last frame is what the
    // engine leaves out too.
    const mpegformat::ByteReader read = [&file](uint64_t offset, uint8_t *to, int32_t count) {
        const uint8_t *p = file.At(static_cast<int64_t>(offset), count);
        if (p == nullptr) return 0;
        std::memcpy(to, p, static_cast<size_t>(count));
        return count;
    };
    if (end > begin)
        end = static_cast<int64_t>(mpegformat::AudioEndBeforeTrailingTags(read, static_cast<uint64_t>(begin),
                                                                          static_cast<uint64_t>(end)));
}

} // namespace

int64_t StreamScan::Samples() const {
    int64_t total = 0;
    for (const RatePart &part : parts)
        total += part.samples;
    return total;
}

StreamScan ScanStream(const std::string &path) {
    Window file(path);
    if (!file.Open()) return {};
    int64_t begin = 0, end = 0;
    AudioBounds(file, begin, end);
    StreamScan scan = Scanner(file, begin, end).Run();
    scan.fileBytes = file.Size();
    return scan;
}

} // namespace q2wav
