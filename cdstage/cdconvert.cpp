// SPDX-License-Identifier: MIT
// cdconvert IN.wav OUT.wav [--vhq]: a 16-bit PCM WAV file to CD audio through the CD stage, for
// the bench (bench/cd.sh) and for trying the converter by hand.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdstage/cd_converter.h"
#include "cdstage/cd_wav_writer.h"

namespace {

// Walks the chunks of a WAV file up to its audio, then pumps that audio through a CdConverter into
// a CdWavWriter. Errors are thrown up to main, which prints them and returns 1; since Commit comes
// last, a failed conversion does not replace the target.
uint32_t Le32(const unsigned char *p) {
    // The top byte is widened first, because 128 or more shifted by 24 does not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

int Convert(const char *in, const char *out, cdstage::ResampleQuality quality) {
    std::ifstream file(in, std::ios::binary);
    unsigned char riff[12];
    if (!file.read(reinterpret_cast<char *>(riff), 12) || std::memcmp(riff, "RIFF", 4) ||
        std::memcmp(riff + 8, "WAVE", 4))
        throw std::runtime_error(std::string(in) + ": not a WAV file");
    int rate = 0, channels = 0;
    for (;;) {
        unsigned char chunk[8];
        if (!file.read(reinterpret_cast<char *>(chunk), 8))
            throw std::runtime_error(std::string(in) + ": no data");
        const uint32_t size = Le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            std::vector<unsigned char> fmt(size);
            file.read(reinterpret_cast<char *>(fmt.data()), size);
            // The size is tested first, so fmt[14], the low byte of the bits per sample, is there
            // to read.
            if (size < 16 || fmt[14] != 16) throw std::runtime_error(std::string(in) + ": only 16-bit PCM");
            channels = fmt[2];
            rate = int(Le32(&fmt[4]));
            if (size & 1) file.ignore(1);
        } else if (!std::memcmp(chunk, "data", 4)) {
            break;
        } else {
            // RIFF chunks are padded to an even length: one of 5 bytes takes 6.
            file.ignore(size + (size & 1));
        }
    }
    cdstage::CdWavWriter writer(out);
    cdstage::CdConverter converter([&](const int16_t *s, size_t frames) { writer.Write(s, frames); },
                                   {quality});
    std::vector<int16_t> block(size_t(channels) * 16384);
    // The last read usually falls short and fails, yet gcount() still reports its bytes. With
    // 100000 stereo bytes left, the rounds give 16384 and 8616 frames, and the next read gets none
    // and ends the loop.
    while (file.read(reinterpret_cast<char *>(block.data()), std::streamsize(block.size() * 2)) ||
           file.gcount() > 0) {
        // Whole division drops an incomplete last frame: 10 stereo bytes are 5 samples, so 2
        // frames.
        const size_t frames = size_t(file.gcount()) / 2 / size_t(channels);
        converter.Write(block.data(), frames, rate, channels);
    }
    // Finish still sends frames to the writer, so it has to run before Commit fixes the sizes.
    converter.Finish();
    writer.Commit();
    // The shortened file is already in place here; the exit code 1 only reports the loss.
    // Clipping, below, is reported but still returns 0.
    if (writer.AtSizeLimit()) {
        std::fprintf(stderr, "%s: cut at the largest size a WAV file can have: the rest is not in it\n", out);
        return 1;
    }
    if (converter.ClippedSamples())
        std::fprintf(stderr, "%llu samples clipped\n", (unsigned long long)converter.ClippedSamples());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cdconvert IN.wav OUT.wav [--vhq]\n");
        return 2;
    }
    try {
        return Convert(argv[1], argv[2],
                       argc > 3 && !std::strcmp(argv[3], "--vhq") ? cdstage::ResampleQuality::VeryHigh
                                                                  : cdstage::ResampleQuality::High);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cdconvert: %s\n", e.what());
        return 1;
    }
}
