// SPDX-License-Identifier: MIT
#include "stream_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "mpegformat/header_scan.h"
#include "mpegformat/trailing_tags.h"

namespace q2wav {

namespace {

// Reads the file's wrapper and tags through a window of fixed size, and hands the pass over the
// frames its blocks, so that a scan costs a few pages of memory whatever the size of the file.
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
            filled_ = ReadAt(offset, buffer_, kBytes);
            if (offset + count > start_ + filled_) return nullptr;
        }
        return buffer_ + (offset - start_);
    }

    static constexpr int32_t kSpan = 8192; // the most one look through the window returns

    // Up to `count` bytes at `offset` straight from the file, fewer only at its end: the window's
    // own fill, and the pass over the frames, which reads blocks of its own beside the window.
    int32_t ReadAt(int64_t offset, uint8_t *to, int32_t count) const {
        int32_t done = 0;
        while (done < count) {
            const ssize_t n = pread(fd_, to + done, static_cast<size_t>(count - done), offset + done);
            if (n <= 0) break;
            done += static_cast<int32_t>(n);
        }
        return done;
    }

private:
    static constexpr int32_t kBytes = 64 * 1024;
    int fd_;
    int64_t size_ = 0;
    int64_t start_ = 0;
    int64_t filled_ = 0;
    uint8_t buffer_[kBytes];
};

uint32_t Little32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The LAME tag after the Xing/Info fields carries the encoder's delay and padding.
void ReadEncoderTag(const mpegformat::VbrTag &tag, StreamScan &scan) {
    scan.informationFrame = true;
    if (!tag.LameTagPresent) return;
    scan.tag.present = true;
    scan.tag.encoder.assign(tag.Encoder, strnlen(tag.Encoder, 9));
    scan.tag.delay = tag.EncoderDelay;
    scan.tag.padding = tag.EncoderPadding;
}

// The frames in the order the engine's reader takes them, free-format ones measured as it measures
// them: the junk, the lost sync and the cut last frame reported are those of what the engine wrote.
StreamScan ScanFrames(Window &file, int64_t begin, int64_t end) {
    StreamScan scan;
    scan.readable = true;
    mpegformat::HeaderScan frames(
        [&file](uint64_t offset, uint8_t *to, int32_t count) {
            return file.ReadAt(static_cast<int64_t>(offset), to, count);
        },
        static_cast<uint64_t>(begin), static_cast<uint64_t>(end),
        mpegformat::ScanRules{mpegformat::FreeFormatRule::Measure, std::chrono::nanoseconds::max(), {}});
    mpegformat::ScannedFrame frame;
    bool first = true;
    int64_t framesEnd = begin;
    while (frames.Next(frame)) {
        const int64_t skipped = static_cast<int64_t>(frame.skipped);
        if (first) {
            scan.junkBefore = skipped;
        } else if (skipped > 0) {
            ++scan.resyncs;
            scan.junkInside += skipped;
        }
        framesEnd = std::min<int64_t>(static_cast<int64_t>(frame.offset) + frame.length, end);
        if (frame.information) {
            // Only an information frame first describes the stream; none holds audio.
            if (first) ReadEncoderTag(frames.InformationFrame(), scan);
            first = false;
            continue;
        }
        first = false;
        const mpegformat::FrameWord &h = frame.header;
        if (scan.parts.empty() || scan.parts.back().rate != h.sampleRate)
            scan.parts.push_back({h.sampleRate, 0, 0});
        ++scan.parts.back().frames;
        scan.parts.back().samples += h.samplesPerFrame;
        ++scan.frames;
        scan.lastFrameSamples = h.samplesPerFrame;
        if (frame.missingBytes > 0) {
            scan.lastFrameCut = true;
            scan.cutBytesMissing = frame.missingBytes;
        }
    }
    if (first)
        scan.junkBefore = end - begin;
    else
        scan.junkAfter = end - framesEnd;
    return scan;
}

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

// A cut last frame counts in full; lastFrameSamples tells how much of the total it is.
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
    StreamScan scan = ScanFrames(file, begin, end);
    scan.fileBytes = file.Size();
    return scan;
}

} // namespace q2wav
