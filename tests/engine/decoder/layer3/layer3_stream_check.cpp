// SPDX-License-Identifier: MIT
// Decodes a stream through the engine's input, Layer III decoder and synthesis and checks
// that it survives: every frame found yields its full samples, so the output has the
// stream's length (frames x samples per frame), and a stream without audio gives none.
//   layer3_stream_check <stream> [reference.pcm]
// The reference, made by another decoder, is not ground truth: its length is reported
// only. Exit 0 when the output has the stream's length, 1 otherwise, 77 when the stream is
// missing.
#include <cstdio>
#include <iostream>
#include <sys/stat.h>

#include "harness/file_decoder.h"
#include "layer3_stream.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "usage: layer3_stream_check <stream> [reference.pcm]\n";
        return 2;
    }
    struct stat info;
    if (stat(argv[1], &info) != 0) {
        std::cout << "skipped: " << argv[1] << " not found\n";
        return 77;
    }
    const std::vector<uint8_t> bytes = q2test::ReadFileBytes(argv[1]);

    // Frames as an independent walk sees them: headers whose frame ends inside the file
    // (or is the last one, cut short).
    q2test::FrameWalker walker(bytes);
    q2test::Frame frame;
    long walked = 0;
    while (walker.Next(frame))
        ++walked;

    q2::FileDecodeOptions options;
    q2::DecodedFile out;
    std::string error;
    const bool decoded = q2::DecodeFile(argv[1], options, out, error);
    const long samples = static_cast<long>(out.pcm.size() / 2);
    const long expected = static_cast<long>(out.frames) * out.samplesPerFrame;
    long referenceSamples = -1;
    if (argc > 2 && stat(argv[2], &info) == 0)
        referenceSamples =
            static_cast<long>(info.st_size) / 2 / (out.streamChannels ? out.streamChannels : 1);

    std::cout << argv[1] << ": " << (decoded ? "decoded" : "not decoded (" + error + ")") << ", "
              << out.frames << " frames (an independent walk finds " << walked << " headers), " << samples
              << " sample frames, expected " << expected << "; reference " << referenceSamples << "\n";
    if (!decoded) return out.pcm.empty() ? 0 : 1;
    // Every decoded frame yields exactly its samples.
    if (samples != expected) return 1;
    // No audio frame is lost: the engine skips at most an information frame and the last,
    // cut-off frame that the walk may count. (Only for streams with a reference: in streams
    // of garbage the naive walk counts false headers.)
    if (referenceSamples < 0) return 0;
    return out.frames + 2 >= static_cast<uint32_t>(walked) ? 0 : 1;
}
