// SPDX-License-Identifier: MIT
// Decodes a whole MPEG audio file to PCM in memory: the input stream, a decoder and the
// synthesis, without the playback thread or an output sink. For tools and tests that compare
// the decoder's output with references.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q2 {

struct FileDecodeOptions {
    int32_t scaleFactor = 32768;
    int32_t maxFrames = -1;      // stop after this many frames; -1 for all
    int32_t downsampleIndex = 0; // 0 full, 1 half, 2 quarter output rate
    // When set, the PCM goes into this WAV file through the engine's output sink, block by block
    // as the decoder fills them, instead of into DecodedFile::pcm and floats.
    std::string wavPath;
    bool captureFloats = false; // also keep the synthesis output before its 16-bit conversion
};

struct DecodedFile {
    int32_t streamChannels = 0;  // of the first frame
    int32_t sampleRate = 0;      // of the first frame
    int32_t layer = 0;           // of the first frame
    int32_t samplesPerFrame = 0; // per channel, of the first frame
    uint32_t frames = 0;         // frames decoded
    int64_t clipCount = 0;       // samples limited to the 16-bit range
    // Interleaved stereo: a one-channel stream is output on both channels.
    std::vector<int16_t> pcm;
    // Same layout, full scale 1.0; only with captureFloats.
    std::vector<float> floats;
};

// Every frame of the file, the first included (a file without frames gives frames 0). False,
// with a reason in `error`, when the file cannot be read. Uses the engine-wide PCM block and synthesis state,
// so it must not run while a stream plays.
bool DecodeFile(const std::string &path, const FileDecodeOptions &options, DecodedFile &out,
                std::string &error);

} // namespace q2
