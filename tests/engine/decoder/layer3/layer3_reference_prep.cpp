// SPDX-License-Identifier: MIT
// Prepares a reference decoding for comparison with the engine's two-channel output:
//   layer3_reference_prep stereo <stream> <reference.pcm> <out.pcm>
//       a reference that follows the stream's channel count frame by frame (one-channel
//       frames of 1 channel, two-channel frames of 2) becomes two-channel throughout, the
//       one-channel frames on both channels, as the engine outputs them;
//   layer3_reference_prep prepend <frames> <channels> <samples per frame> <reference.pcm> <out.pcm>
//       a reference that leaves out the first frames of a stream (frames that reach back to
//       main data the stream does not hold) gets their silence in front.
// Exit 77 when an input is missing.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "layer3_stream.h"

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stereo" && argc == 5) {
        const std::vector<uint8_t> stream = q2test::ReadFileBytes(argv[2]);
        const std::vector<uint8_t> reference = q2test::ReadFileBytes(argv[3]);
        if (stream.empty() || reference.empty()) return 77;
        std::vector<uint8_t> out;
        q2test::FrameWalker walker(stream);
        q2test::Frame frame;
        size_t at = 0;
        while (walker.Next(frame) && at < reference.size()) {
            const size_t samples = frame.format.Granules() * 576;
            for (size_t n = 0; n < samples && at + 2 * frame.channels <= reference.size(); ++n) {
                const uint8_t *left = &reference[at];
                const uint8_t *right = frame.channels == 2 ? left + 2 : left;
                out.insert(out.end(), {left[0], left[1], right[0], right[1]});
                at += 2 * frame.channels;
            }
        }
        std::ofstream(argv[4], std::ios::binary)
            .write(reinterpret_cast<const char *>(out.data()), out.size());
        return 0;
    }
    if (mode == "prepend" && argc == 7) {
        const long frames = std::atol(argv[2]), channels = std::atol(argv[3]), samples = std::atol(argv[4]);
        const std::vector<uint8_t> reference = q2test::ReadFileBytes(argv[5]);
        if (reference.empty()) return 77;
        std::vector<uint8_t> out(static_cast<size_t>(2 * frames * channels * samples), 0);
        out.insert(out.end(), reference.begin(), reference.end());
        std::ofstream(argv[6], std::ios::binary)
            .write(reinterpret_cast<const char *>(out.data()), out.size());
        return 0;
    }
    std::cerr
        << "usage: layer3_reference_prep stereo <stream> <reference.pcm> <out.pcm>\n"
           "       layer3_reference_prep prepend <frames> <channels> <samples> <reference.pcm> <out.pcm>\n";
    return 2;
}
