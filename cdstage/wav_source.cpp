// SPDX-License-Identifier: MIT
#include "cdstage/wav_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace cdstage {

namespace {

// Frames read at a time: large enough that reading costs little beside converting, small
// enough that an interrupt is noticed at once.
constexpr size_t kBlockFrames = 32768;

// Thrown to leave both loops at once. It has no base class, so the std::exception handler below
// cannot take a requested stop for a failure.
struct Interrupted {};

} // namespace

WavStreamResult StreamWavToCd(const std::vector<WavFile> &parts, const CdConverter::Sink &sink,
                              const std::function<bool()> &keepGoing) {
    WavStreamResult result;
    try {
        // Made once, before the loop over the parts, so that a change of rate from one part to the
        // next stays inside one stream.
        CdConverter converter(sink, ConverterOptions{ResampleQuality::High});
        std::vector<int16_t> block;
        for (const WavFile &part : parts) {
            const WavCheck &wav = part.wav;
            // A frame of 2 bytes per channel (2 for mono, 4 for stereo) is what shows 16-bit
            // samples here, and it keeps each read within the int16_t block sized below.
            if (!wav.valid || wav.channels < 1 || wav.channels > 2 || wav.blockAlign != 2 * wav.channels) {
                result.error = part.path + " is not 16-bit PCM of one or two channels";
                return result;
            }
            const int fd = open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                result.error = "cannot read " + part.path + ": " + std::strerror(errno);
                return result;
            }
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            // Whole frames only: 10 data bytes at 4 bytes a frame give 2 frames, and the last 2
            // bytes are not read.
            const uint64_t frames = wav.dataBytes / static_cast<uint64_t>(wav.blockAlign);
            block.resize(kBlockFrames * static_cast<size_t>(wav.channels));
            uint64_t done = 0;
            while (done < frames) {
                if (keepGoing && !keepGoing()) {
                    close(fd);
                    throw Interrupted{};
                }
                // The last block may be short: 70000 frames go as 32768, 32768 and 4464.
                const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, frames - done));
                const size_t bytes = count * static_cast<size_t>(wav.blockAlign);
                size_t got = 0;
                // pread may return less than was asked, so reading resumes at `got`; 0 means the
                // file ended early.
                while (got < bytes) {
                    const ssize_t n = pread(fd, reinterpret_cast<char *>(block.data()) + got, bytes - got,
                                            wav.dataOffset + static_cast<off_t>(done * wav.blockAlign + got));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        // The text is taken before close, which may change errno.
                        const std::string why =
                            n < 0 ? std::strerror(errno) : "it is shorter than its header says";
                        close(fd);
                        result.error = "cannot read " + part.path + ": " + why;
                        return result;
                    }
                    got += static_cast<size_t>(n);
                }
                converter.Write(block.data(), count, wav.rate, wav.channels);
                done += count;
            }
            close(fd);
        }
        // Reached only when every part was read to its end; otherwise `frames` and `clipped` stay
        // 0.
        converter.Finish();
        result.frames = converter.FramesOut();
        result.clipped = converter.ClippedSamples();
        result.ok = true;
    } catch (const Interrupted &) {
        result.interrupted = true;
        result.error = "interrupted";
    } catch (const std::exception &error) {
        result.error = error.what();
    }
    return result;
}

} // namespace cdstage
