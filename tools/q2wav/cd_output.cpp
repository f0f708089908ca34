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
#include "cdstage/cd_wav_writer.h"
#include "file_report.h"
#include "output_names.h"
#include "wav_check.h"

namespace q2wav {

// Makes one CD-format WAV file from the parts the engine decoded, which are gathered in order up
// to the first numbered name that does not exist. A single part already in CD format is copied
// behind a new header; anything else goes block by block through one converter into a writer. Both
// ways fill a temporary file and replace the target only on success, and report failure in
// CdStreamResult. The hidden names come from the target and a process id, so the leftovers of
// another process can be found and removed.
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

// Not derived from std::exception, so StreamToCd's first handler can tell a stop asked for by the
// caller from a real failure.
struct Interrupted {};

std::string CopyTemporaryFor(const std::string &target, pid_t pid);

} // namespace

// The root folder is dropped before the slash is added, so /a.wav with pid 812 gives
// /.a.wav.812.decoded.wav and not a name with two slashes.
std::string DecodedNameFor(const std::string &target, pid_t pid) {
    const std::string folder = FolderOf(target);
    return (folder == "/" ? "" : folder) + "/." + BaseName(target) + "." + std::to_string(pid) +
           ".decoded.wav";
}

// Takes the pid as an argument so that one process can clean up after another. Unlike DecodedParts
// it tries every number and does not stop at a gap; names that do not exist are simply passed
// over.
void RemoveDecoded(const std::string &target, pid_t pid) {
    const std::string decoded = DecodedNameFor(target, pid);
    for (int part = 1; part <= kMostParts; ++part)
        unlink((part == 1 ? decoded : NumberedName(decoded, part)).c_str());
    // The worker's engine wrote the decoded files through temporaries of its own process.
    RemoveTemporaries(decoded, pid);
    unlink(CopyTemporaryFor(target, pid).c_str());
}

// One converter serves all parts, so a change of rate or channels between them does not split the
// output. The frame and clip counts are filled in only on success.
CdStreamResult StreamToCd(const std::vector<OutputFile> &parts, const cdstage::CdConverter::Sink &sink,
                          const std::function<bool()> &keepGoing) {
    CdStreamResult result;
    try {
        cdstage::CdConverter converter(sink, cdstage::ConverterOptions{cdstage::ResampleQuality::High});
        std::vector<int16_t> block;
        for (const OutputFile &part : parts) {
            const WavCheck &wav = part.wav;
            // Two bytes per channel is what makes the samples 16-bit: stereo must have a
            // blockAlign of 4, while 24-bit stereo has 6. The block buffer of int16_t relies on
            // this.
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
            // The division drops an incomplete frame at the end: 10 bytes of stereo count as 2
            // frames.
            const uint64_t frames = wav.dataBytes / static_cast<uint64_t>(wav.blockAlign);
            block.resize(kBlockFrames * static_cast<size_t>(wav.channels));
            uint64_t done = 0;
            while (done < frames) {
                // An empty keepGoing means the stream cannot be interrupted.
                if (keepGoing && !keepGoing()) {
                    close(fd);
                    throw Interrupted{};
                }
                const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, frames - done));
                const size_t bytes = count * static_cast<size_t>(wav.blockAlign);
                size_t got = 0;
                // pread may return less than asked, even part of a frame, so the block is filled
                // completely before it is converted. The offset counts from the start of the
                // samples: the second stereo block begins 32768 * 4 = 131072 bytes in.
                while (got < bytes) {
                    const ssize_t n = pread(fd, reinterpret_cast<char *>(block.data()) + got, bytes - got,
                                            wav.dataOffset + static_cast<off_t>(done * wav.blockAlign + got));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        // The reason is taken before close, which may change errno.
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
        // Called once, after the last part, and before the counts are read.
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

namespace {

// Whether the decoded audio is CD audio already: one part, 44.1 kHz, two 16-bit channels.
bool IsCdAudio(const std::vector<OutputFile> &parts) {
    // The size is tested first, so an empty list never reaches parts[0]. Several parts go through
    // the converter even if each is at the CD rate.
    return parts.size() == 1 && parts[0].wav.valid && parts[0].wav.rate == cdstage::kCdRate &&
           parts[0].wav.channels == 2 && parts[0].wav.blockAlign == 4;
}

// In the target's own folder, so the final rename stays within one file system.
std::string CopyTemporaryFor(const std::string &target, pid_t pid) {
    const std::string folder = FolderOf(target);
    return (folder == "/" ? "" : folder) + "/." + BaseName(target) + "." + std::to_string(pid) + ".cd.part";
}

// CD audio decoded as it is: the samples are copied unchanged (inside the kernel where it can)
// behind the CD header, through a temporary file renamed into place, as the engine puts its
// own WAV files in place (and with no more syncing than it does, which keeps the cost of the
// copy a small part of the conversion's).
CdStreamResult CopyCdWav(const OutputFile &part, const std::string &target,
                         const std::function<bool()> &keepGoing) {
    CdStreamResult result;
    const std::string temporary = CopyTemporaryFor(target, getpid());
    const int in = open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        result.error = "cannot read " + part.path + ": " + std::strerror(errno);
        return result;
    }
    unlink(temporary.c_str()); // a process of this pid that is gone may have left it
    // O_EXCL refuses a name that has reappeared since the unlink instead of writing into it.
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        result.error = "cannot create " + target + ": " + std::strerror(errno);
        close(in);
        return result;
    }
    const uint64_t frames = part.wav.dataBytes / 4;
    const auto header = cdstage::CdWavHeader(frames);
    std::string failure;
    if (pwrite(out, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        failure = std::strerror(errno);
    // Both offsets are explicit and move with the data, so the copy can change method midway and
    // go on at the same byte.
    loff_t from = part.wav.dataOffset, to = static_cast<loff_t>(header.size());
    uint64_t left = frames * 4;
    bool inKernel = true;
    std::vector<char> buffer;
    while (failure.empty() && left > 0) {
        if (keepGoing && !keepGoing()) {
            result.interrupted = true;
            failure = "interrupted";
            break;
        }
        // At most 8 MiB a turn, so keepGoing is asked regularly: 20 MiB go as 8, 8 and 4.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, 8u << 20));
        ssize_t n = -1;
        if (inKernel) {
            n = copy_file_range(in, &from, out, &to, chunk, 0);
            // These errors mean the kernel cannot copy between these files, for example across
            // file systems. Nothing was moved, so the same chunk is tried again through the
            // buffer.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            buffer.resize(chunk);
            n = pread(in, buffer.data(), chunk, from);
            if (n > 0) {
                const ssize_t written = pwrite(out, buffer.data(), static_cast<size_t>(n), to);
                if (written != n) {
                    failure = written < 0 ? std::strerror(errno) : "the disk is full";
                    break;
                }
                from += n;
                to += n;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? std::strerror(errno) : "the decoded file is shorter than its header says";
            break;
        }
        // Counts what was really moved, since either method may return less than the chunk.
        left -= static_cast<uint64_t>(n);
    }
    close(in);
    // close may report a write error held back until now, so it comes before the rename. An
    // earlier failure keeps its own message.
    if (close(out) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
        failure = std::strerror(errno);
    if (!failure.empty()) {
        unlink(temporary.c_str());
        result.error = result.interrupted ? failure : "cannot write " + target + ": " + failure;
        return result;
    }
    result.ok = true;
    result.frames = frames;
    result.from = FormatsOf({part});
    return result;
}

} // namespace

CdStreamResult WriteCdWav(const std::vector<OutputFile> &parts, const std::string &target,
                          const std::function<bool()> &keepGoing) {
    if (IsCdAudio(parts)) return CopyCdWav(parts[0], target, keepGoing);
    try {
        cdstage::CdWavWriter writer(target);
        CdStreamResult result = StreamToCd(
            parts, [&writer](const int16_t *stereo, size_t frames) { writer.Write(stereo, frames); },
            keepGoing);
        // Only a complete stream is committed; after a failure or an interrupt the target keeps
        // what it had.
        if (result.ok) writer.Commit();
        return result; // a writer not committed removes its temporary file
    } catch (const std::exception &error) {
        CdStreamResult result;
        result.error = error.what();
        return result;
    }
}

std::string DescribeCdConversion(const ConversionResult &decoded, const std::string &target,
                                 const CdStreamResult &cd) {
    // These totals describe the decoded audio at its own rate, while cd.frames and cd.clipped
    // describe the CD file. Clipping in decoding and in conversion is therefore reported
    // separately.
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

// Rounds each part before adding: 5 samples at 48000 Hz (4.59) and 5 at 32000 Hz (6.89) give 5 + 7
// = 12, where rounding the sum would give 11.
uint64_t CdFramesOf(const std::vector<OutputFile> &parts) {
    uint64_t frames = 0;
    for (const OutputFile &part : parts)
        frames += cdstage::CdFramesFor(static_cast<uint64_t>(part.wav.samples), part.wav.rate);
    return frames;
}

// Parts of equal format are not merged, and an empty list gives an empty text.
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
