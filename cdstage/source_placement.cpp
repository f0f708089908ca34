// SPDX-License-Identifier: MIT
#include "cdstage/source_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace cdstage {

namespace {

// Spreads one source's frames over the places planned for them. PlacedSourceWriter's constructor
// opens and checks the files before any audio is taken; Write gathers frames, and Flush has
// ForEachPlacedPiece split the buffer among the runs that overlap it. written_ counts frames
// received and flushed_ frames put in the files, so between calls the buffer holds the difference.
// Finish must be called, because the destructor closes the files and drops what is still buffered.
constexpr uint64_t kFrameBytes = 4;
// The decoder hands on a frame's samples at a time: gathered into writes of 256 KiB, so that the
// workers writing into the one image side by side make few calls on its lock.
constexpr size_t kBufferFrames = 65536;

} // namespace

void ForEachPlacedPiece(const SourcePlacement &placement, uint64_t at, size_t frames,
                        const PlacedPiece &put) {
    const uint64_t end = at + frames;
    for (const PlacedRun &run : placement.runs) {
        // Both ranges are half-open. For a block of 500 frames at 1000, a run with first 400, 800
        // frames and offset 44 gives from 1000 and to 1200: byte offset 2444, skip 0, 200 frames.
        // A run of 1000 frames with first 1200 takes the other 300, with skip 200.
        const uint64_t from = std::max(at, run.first), to = std::min(end, run.first + run.frames);
        if (from >= to) continue;
        put(run, run.offset + (from - run.first) * kFrameBytes, size_t(from - at), size_t(to - from));
    }
}

PlacedSourceWriter::PlacedSourceWriter(SourcePlacement placement) : placement_(std::move(placement)) {
    buffer_.reserve(2 * kBufferFrames);
    std::vector<uint64_t> needed(placement_.files.size(), 0);
    for (const PlacedRun &run : placement_.runs) {
        if (run.file >= needed.size() || run.first + run.frames > placement_.frames)
            throw std::runtime_error("a placement outside its files or its source");
        // The end of the furthest run in each file: 1000 frames at offset 44 need 4044 bytes.
        needed[run.file] = std::max(needed[run.file], run.offset + run.frames * kFrameBytes);
    }
    for (size_t i = 0; i < placement_.files.size(); ++i) {
        const std::string &path = placement_.files[i].path;
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            const std::string reason = std::strerror(errno);
            // A constructor that throws gets no destructor call, so the files opened so far are
            // closed here; the reason is saved first because close may change errno.
            CloseAll();
            throw std::runtime_error("cannot open " + path + ": " + reason);
        }
        // Added before the check so that CloseAll covers it; fds_ keeps the order of files, so
        // run.file indexes both.
        fds_.push_back(fd);
        // The very file the disc's maker made there, at its full size: anything else is not the file
        // planned (a file of the user's hard-linked at the name would be written over).
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            uint64_t(info.st_dev) != placement_.files[i].device ||
            uint64_t(info.st_ino) != placement_.files[i].inode || uint64_t(info.st_size) < needed[i]) {
            CloseAll();
            throw std::runtime_error(path + " is not the disc's file made for this audio");
        }
    }
}

PlacedSourceWriter::~PlacedSourceWriter() {
    CloseAll();
}

void PlacedSourceWriter::CloseAll() {
    for (const int fd : fds_)
        close(fd);
    fds_.clear();
}

void PlacedSourceWriter::Write(const int16_t *stereo, size_t frames) {
    if (written_ + frames > placement_.frames)
        throw std::runtime_error("the CD audio runs past the " + std::to_string(placement_.frames) +
                                 " frames its first pass counted");
    written_ += frames;
    while (frames > 0) {
        // The buffer holds two samples a frame. With 65000 frames in it, a block of 1152 gives 536
        // to fill it and, after the flush, 616 to start it anew.
        const size_t n = std::min(frames, kBufferFrames - buffer_.size() / 2);
        buffer_.insert(buffer_.end(), stereo, stereo + 2 * n);
        stereo += 2 * n;
        frames -= n;
        if (buffer_.size() == 2 * kBufferFrames) Flush();
    }
}

void PlacedSourceWriter::Flush() {
    const size_t frames = buffer_.size() / 2;
    ForEachPlacedPiece(
        placement_, flushed_, frames, [&](const PlacedRun &run, uint64_t offset, size_t skip, size_t n) {
            const auto *p = reinterpret_cast<const unsigned char *>(buffer_.data() + 2 * skip);
            for (size_t left = n * kFrameBytes; left > 0;) {
                const ssize_t done = pwrite(fds_[run.file], p, left, off_t(offset));
                if (done < 0 && errno == EINTR) continue;
                if (done <= 0) {
                    if (done == 0) errno = ENOSPC;
                    throw std::runtime_error("cannot write " + placement_.files[run.file].path + ": " +
                                             std::strerror(errno));
                }
                p += done;
                left -= size_t(done);
                offset += uint64_t(done);
            }
        });
    flushed_ += frames;
    buffer_.clear();
}

void PlacedSourceWriter::Finish() {
    // A short source is refused before its last buffered frames are written.
    if (written_ != placement_.frames)
        throw std::runtime_error("the CD audio has " + std::to_string(written_) +
                                 " frames where its first pass counted " + std::to_string(placement_.frames));
    Flush();
}

} // namespace cdstage
