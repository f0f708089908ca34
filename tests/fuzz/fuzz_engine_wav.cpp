// SPDX-License-Identifier: MIT
// The whole engine through its exports: the fuzz input is an MPEG audio file, converted to a WAV
// file in a scratch folder the way the program converts a song. Every input must end, in time,
// either with an engine error or with a WAV file whose chunk sizes describe it.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "quiver2.h"

namespace {

constexpr auto kConversionLimit = std::chrono::seconds(15);

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_engine_wav: %s\n", what);
    std::abort();
}

uint32_t Le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A finished WAV file: RIFF size and data size agree with the file's length.
void CheckWav(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return; // no file: the engine refused the stream before output began
    std::string bytes;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    std::fclose(file);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    if (bytes.size() < 44) Fail("WAV file shorter than its header");
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) Fail("no RIFF WAVE header");
    if (Le32(p + 4) != bytes.size() - 8) Fail("RIFF size does not match the file");
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = Le32(p + at + 4);
        if (std::memcmp(p + at, "data", 4) == 0) {
            if (at + 8 + size != bytes.size()) Fail("data size does not match the file");
            return;
        }
        at += 8 + size + (size & 1);
    }
    Fail("WAV file without a data chunk");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool initialised = MPEG_Init() != 0;
    if (!initialised) Fail("MPEG_Init failed");
    static const std::string input = kestrel_fuzz::ScratchFolder() + "/input.mp3";
    static const std::string wav = kestrel_fuzz::ScratchFolder() + "/output.wav";
    kestrel_fuzz::WriteScratchFile("input.mp3", data, size);
    unlink(wav.c_str());

    // A few settings vary with the input's length, so that they stay the same for one input.
    MPEG_SetEqualizer(size % 3 == 1);
    MPEG_SetEqualizerValue(int32_t(size % 32) + 1, int32_t(size % 7) * 100 - 300);
    MPEG_SetScaleFactor(size % 5 == 2 ? 65536 : 32768);

    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    MPEG_Open();
    const bool opened = MPEG_GetPlayState() == Q2_STATE_STOPPED;
    bool played = false;
    if (opened) {
        MPEG_GetLength();
        MPEG_GetFrequency();
        MPEG_GetBitrate();
        MPEG_GetID3Tag();
        played = MPEG_Play() == 0;
    }
    if (played) {
        const auto deadline = std::chrono::steady_clock::now() + kConversionLimit;
        while (!MPEG_GetEndOfStream()) {
            if (std::chrono::steady_clock::now() > deadline) Fail("conversion did not end in time");
            MPEG_GetPosition();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        MPEG_Stop();
    }
    MPEG_Close();
    MPEG_LastError();
    if (MPEG_GetPlayState() != Q2_STATE_INITIALISED) Fail("the stream is still open after MPEG_Close");
    if (played) CheckWav(wav);
    return 0;
}
