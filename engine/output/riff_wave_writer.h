// A buffered writer of RIFF WAVE files holding PCM: a 46-byte header with the 18-byte
// "fmt " chunk (extra-size field 0), then one "data" chunk. Both sizes are written as 0
// at creation and fixed by Finish, which also adds the pad byte after odd data.
//
// PCM is copied into a large buffer with memcpy and written out a buffer at a time, so a
// long conversion costs little more than writing its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "output/sound_device.h"

namespace q2 {

inline constexpr size_t kWaveHeaderBytes = 46;
inline constexpr uint32_t kWaveFormatChunkBytes = 18;

// The header of a finished file for `format` with the given data length (the RIFF size
// follows from it, counting the pad byte of odd data).
std::array<uint8_t, kWaveHeaderBytes> BuildWaveHeader(const PcmFormat &format, uint32_t dataLength);

class RiffWaveWriter {
public:
    // Creates or truncates `path` and writes the header; null when the file cannot be
    // created or the header cannot be written.
    static std::unique_ptr<RiffWaveWriter> Create(const char *path, const PcmFormat &format);

    ~RiffWaveWriter(); // closes the file without finishing it when Finish was not called

    RiffWaveWriter(const RiffWaveWriter &) = delete;
    RiffWaveWriter &operator=(const RiffWaveWriter &) = delete;

    // Appends PCM bytes; false when the file cannot be written (disk full, I/O error) or
    // would outgrow the 32-bit sizes of the format (then nothing of it is kept). After a
    // failure nothing more is taken.
    bool Append(const void *bytes, size_t length);

    // Writes out the buffer, the pad byte after odd data and both sizes, and closes the
    // file; false when any of that fails, or when an Append failed before. Even then the
    // sizes are made to match the data that reached the file, so it stays readable. The
    // writer takes nothing afterwards.
    bool Finish();

    uint32_t DataLength() const { return dataLength_; }

private:
    explicit RiffWaveWriter(int fd);
    bool FlushBuffer();

    // Large enough that the system calls cost nothing next to the copying (a few hundred for a
    // song), small enough not to count in a converting process's memory.
    static constexpr size_t kBufferBytes = 64 * 1024;

    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
    uint32_t dataLength_ = 0;
    bool failed_ = false;
};

} // namespace q2
