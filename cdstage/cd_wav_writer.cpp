// SPDX-License-Identifier: MIT
#include "cdstage/cd_wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <vector>

#include "cdstage/cd_layout.h"

namespace cdstage {

namespace {

// Streams CD audio into a WAV file whose length is known only at the end. The constructor writes a
// header with zero sizes, Write appends samples and counts frames, and Commit overwrites the
// header from that count before the file takes its name.
void Put32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

std::array<unsigned char, kWavHeaderBytes> Header(uint64_t dataBytes) {
    std::array<unsigned char, kWavHeaderBytes> h{'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                                 'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    // The RIFF size leaves out its own first 8 bytes: 100 frames are 400 data bytes, so 436 here
    // in a file of 444. Callers keep frames within kMostCdWavFrames, so the sum fits 32 bits.
    Put32(&h[4], uint32_t(36 + dataBytes));
    Put32(&h[24], kCdRate);
    Put32(&h[28], kCdRate * 4);
    h[32] = 4; // block align
    h[33] = 0;
    h[34] = 16; // bits per sample
    h[35] = 0;
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    Put32(&h[40], uint32_t(dataBytes));
    return h;
}

} // namespace

std::array<unsigned char, kWavHeaderBytes> CdWavHeader(uint64_t frames) {
    if (frames > kMostCdWavFrames) throw std::runtime_error("a WAV file cannot hold more than 4 GiB");
    return Header(frames * 4);
}

CdWavWriter::CdWavWriter(std::filesystem::path target, uint64_t mostFrames)
    : file_(std::move(target)), mostFrames_(std::min(mostFrames, kMostCdWavFrames)) {
    const auto header = Header(0);
    file_.Write(header.data(), header.size());
}

void CdWavWriter::Write(const int16_t *stereo, size_t frames) {
    // frames_ never passes mostFrames_, so the subtraction cannot wrap. With a limit of 1000 and
    // 900 written, a block of 200 keeps 100 and sets cut_; a block that fits exactly does not.
    if (frames > mostFrames_ - frames_) {
        frames = static_cast<size_t>(mostFrames_ - frames_);
        cut_ = true;
    }
    if (frames == 0) return;
    if constexpr (std::endian::native == std::endian::little) {
        file_.Write(stereo, frames * 4);
    } else {
        std::vector<unsigned char> bytes(frames * 4);
        for (size_t i = 0; i < frames * 2; ++i) {
            bytes[2 * i] = uint8_t(uint16_t(stereo[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(stereo[i]) >> 8);
        }
        file_.Write(bytes.data(), bytes.size());
    }
    frames_ += frames;
}

void CdWavWriter::WriteSilence(uint64_t frames) {
    static const std::vector<int16_t> zeros(2 * 4096, 0);
    while (frames > 0) {
        const size_t n = size_t(std::min<uint64_t>(frames, 4096));
        Write(zeros.data(), n);
        frames -= n;
    }
}

void CdWavWriter::Commit() {
    const auto header = Header(frames_ * 4);
    // Must come before the file's Commit, or the target would carry the placeholder sizes.
    file_.WriteAt(0, header.data(), header.size());
    file_.Commit();
}

} // namespace cdstage
