// SPDX-License-Identifier: MIT
#include "cd_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "cdstage/cd_layout.h"
#include "file_report.h"
#include "output_names.h"
#include "wav_check.h"

namespace q2wav {

std::vector<OutputFile> DecodedParts(const std::string &decoded) {
    std::vector<OutputFile> parts;
    for (int part = 1; part <= kMostParts; ++part) {
        const std::string name = part == 1 ? decoded : NumberedName(decoded, part);
        struct stat info;
        if (lstat(name.c_str(), &info) != 0) break;
        parts.push_back({name, CheckWav(name, false)});
    }
    return parts;
}

namespace {

// Frames read at a time: large enough that reading costs little beside converting, small
// enough that an interrupt is noticed at once.
constexpr size_t kBlockFrames = 32768;

struct Interrupted {};

} // namespace

CdStreamResult StreamToCd(const std::vector<OutputFile> &parts, const cdstage::CdConverter::Sink &sink,
                          const std::function<bool()> &keepGoing) {
    CdStreamResult result;
    try {
        cdstage::CdConverter converter(sink, cdstage::ConverterOptions{cdstage::ResampleQuality::High});
        std::vector<int16_t> block;
        for (const OutputFile &part : parts) {
            const WavCheck &wav = part.wav;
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
            const uint64_t frames = wav.dataBytes / static_cast<uint64_t>(wav.blockAlign);
            block.resize(kBlockFrames * static_cast<size_t>(wav.channels));
            uint64_t done = 0;
            while (done < frames) {
                if (keepGoing && !keepGoing()) {
                    close(fd);
                    throw Interrupted{};
                }
                const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, frames - done));
                const size_t bytes = count * static_cast<size_t>(wav.blockAlign);
                size_t got = 0;
                while (got < bytes) {
                    const ssize_t n = pread(fd, reinterpret_cast<char *>(block.data()) + got, bytes - got,
                                            wav.dataOffset + static_cast<off_t>(done * wav.blockAlign + got));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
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
        converter.Finish();
        result.from = FormatsOf(parts);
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

std::string DescribeCdConversion(const ConversionResult &decoded, const std::string &target,
                                 const CdStreamResult &cd) {
    int64_t written = 0, clipped = 0;
    for (const OutputFile &file : decoded.outputs) {
        written += file.wav.samples;
        clipped += file.wav.clipped;
    }
    std::string text = std::to_string(cd.frames) + " samples, 44100 Hz, 2 channels -> " + target +
                       " (made CD format from " + cd.from + "; " + TrimmingNote(decoded.scan, written) + ")";
    text += StreamNotes(decoded.scan, clipped);
    if (cd.clipped > 0)
        text += "; " + std::to_string(cd.clipped) + (cd.clipped == 1 ? " sample" : " samples") +
                " clipped by the conversion to CD format";
    return text;
}

uint64_t CdFramesOf(const std::vector<OutputFile> &parts) {
    uint64_t frames = 0;
    for (const OutputFile &part : parts)
        frames += cdstage::CdFramesFor(static_cast<uint64_t>(part.wav.samples), part.wav.rate);
    return frames;
}

std::string FormatsOf(const std::vector<OutputFile> &parts) {
    std::string text;
    for (const OutputFile &part : parts) {
        if (!text.empty()) text += " then ";
        text += std::to_string(part.wav.rate) + " Hz, " + std::to_string(part.wav.channels) +
                (part.wav.channels == 1 ? " channel" : " channels");
    }
    return text;
}

} // namespace q2wav
