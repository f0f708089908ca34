// SPDX-License-Identifier: MIT
// batch_convert OUT_FOLDER FILE...: converts every FILE into OUT_FOLDER/<name>.wav in this one
// process, through the engine's exports, the way a program that converts a list of songs does
// (one engine, one stream after the other). Prints one line per file; exits 1 when any failed.
#include <cstdio>
#include <string>

#include "conversion.h"
#include "quiver2.h"

namespace {

std::string WavName(const std::string &input) {
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".wav";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("usage: batch_convert OUT_FOLDER FILE...\n", stderr);
        return 2;
    }
    if (!MPEG_Init()) {
        std::fprintf(stderr, "batch_convert: the engine does not start (error %d)\n", MPEG_LastError());
        return 1;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string wav = std::string(argv[1]) + "/" + WavName(argv[i]);
        q2wav::ConversionRequest request;
        request.input = argv[i];
        request.wav = wav;
        request.force = true;
        const q2wav::ConversionResult result = q2wav::ConvertFile(request, nullptr);
        if (result.outcome == q2wav::ConversionResult::Outcome::Converted && !result.outputs.empty()) {
            std::printf("%s: %lld samples -> %s\n", argv[i],
                        static_cast<long long>(result.outputs.front().wav.samples), wav.c_str());
        } else {
            ++failures;
            std::printf("%s: %s\n", argv[i], result.error.c_str());
        }
    }
    MPEG_Deinit();
    return failures == 0 ? 0 : 1;
}
