// SPDX-License-Identifier: MIT
// A buffered writer of RIFF WAVE files holding PCM: a 46-byte header with the 18-byte
// "fmt " chunk (extra-size field 0), then one "data" chunk. Both sizes are written as 0
// at creation and fixed by Finish, which also adds the pad byte after odd data.
//
// The file is written under a temporary name in the target's folder and renamed over the
// target name only when it is finished, so that whatever had that name stays as it was until
// a whole file takes its place, and stays for good when the conversion fails. The rename
// replaces a link at the target name rather than writing through it, so a linked file is
// never changed.
//
// PCM is copied into a large buffer with memcpy and written out a buffer at a time, so a
// long conversion costs little more than writing its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/sound_device.h"

namespace q2 {

inline constexpr size_t kWaveHeaderBytes = 46;
inline constexpr uint32_t kWaveFormatChunkBytes = 18;

// The most data bytes a RIFF WAVE file of this layout holds: with the chunks before the data
// (38 bytes counted by the RIFF size) and the pad byte of odd data, the RIFF size still fits
// 32 bits. The file is then 4,294,967,302 bytes long. It is a whole number of sample frames
// for every format the engine writes.
inline constexpr uint32_t kMaxWaveDataBytes = 4294967256u;

// The data bytes a file of `format` is cut at: kMaxWaveDataBytes (or the lower limit a test
// set) rounded down to whole sample frames.
uint32_t WaveDataLimit(const PcmFormat &format);

// Lets a test reach the limit without writing gigabytes: writers created from now on stop
// at `bytes` of data (0 restores the real limit).
void SetWaveDataLimitForTests(uint32_t bytes);

// The header of a finished file for `format` with the given data length (the RIFF size
// follows from it, counting the pad byte of odd data).
std::array<uint8_t, kWaveHeaderBytes> BuildWaveHeader(const PcmFormat &format, uint32_t dataLength);

// The temporary name that a file for `path` is written under first: ".NAME.PID.part" in the
// folder of `path` (NAME its last component), with "-2", "-3", ... before ".part" for the
// attempt `attempt` > 1. A NAME so long that the result would pass the longest file name of
// the file system (`nameMax` bytes) is shortened to fit, from its end (HiddenNameBeside).
std::string TemporaryWaveName(const std::string &path, long pid, int attempt, size_t nameMax);

class RiffWaveWriter {
public:
    // Creates the temporary file beside `path` (exclusively, mode 0666 less the umask) and
    // writes the header; nothing is done to `path` itself. Null when the file cannot be
    // created or the header cannot be written (no temporary file is left then), when `path`
    // has no file name, and when it names anything but a regular file or a link to one (a
    // folder, a FIFO, a device, a socket) or a link to such a thing.
    static std::unique_ptr<RiffWaveWriter> Create(const char *path, const PcmFormat &format);

    ~RiffWaveWriter(); // abandons the file when Finish was not called

    RiffWaveWriter(const RiffWaveWriter &) = delete;
    RiffWaveWriter &operator=(const RiffWaveWriter &) = delete;

    // Appends PCM bytes; false when the file cannot be written (disk full, I/O error), and
    // after such a failure nothing more is taken. Data beyond the size limit is not written:
    // what fits is kept, the rest is dropped, and LimitReached() is true from then on.
    bool Append(const void *bytes, size_t length);

    // Counts `length` data bytes that another writer (another process, through its own
    // descriptor, at their offset) put straight after the data appended so far; what is
    // appended afterwards follows them. False, taking nothing, when they would pass the size
    // limit or the buffer cannot be written out.
    bool CountWrittenBeyond(uint64_t length);
    // Writes `length` bytes at `fileOffset` of the file being written, through this writer's own
    // descriptor and without moving its position: for a process forked after Create, which then
    // writes into the very file this writer made, whatever has its name by then. The bytes are
    // not counted (see CountWrittenBeyond).
    bool WriteAt(uint64_t fileOffset, const void *bytes, size_t length) const;

    // Writes out the buffer, the pad byte after odd data and both sizes, closes the file and
    // renames it over the target name. False when any of that fails, an Append failed
    // before, or what has the target name may no longer be replaced (see Create): then the
    // temporary file is removed and the target name is left as it was.
    // The writer takes nothing afterwards.
    bool Finish();

    // Closes and removes the temporary file; the target name is left as it was.
    void Abandon();

    bool LimitReached() const { return limitReached_; }
    uint32_t DataLength() const { return dataLength_; }
    const std::string &TemporaryPath() const { return temporaryPath_; }

private:
    RiffWaveWriter(int fd, std::string targetPath, std::string temporaryPath, uint32_t limit);
    bool FlushBuffer();
    bool CompleteFile();

    // Large enough that the system calls cost nothing next to the copying (a few hundred for a
    // song), small enough not to count in a converting process's memory.
    static constexpr size_t kBufferBytes = 64 * 1024;

    int fd_ = -1;
    std::string targetPath_;
    std::string temporaryPath_;
    uint32_t limit_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
    uint32_t dataLength_ = 0;
    bool failed_ = false;
    bool limitReached_ = false;
};

} // namespace q2
