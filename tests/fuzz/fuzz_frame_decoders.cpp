// SPDX-License-Identifier: MIT
// The frame decoders of every layer on one or two frames with a header made from the input, for
// depth: the fuzz input need not find its way through the frame search to reach the allocation,
// scale factor, side information, Huffman and reservoir code.
//
// Input: 4 bytes of header word (forced to a decodable one), 1 byte of options, then the frames'
// data. Options bit 0: a second frame follows (its header differs in the bits the options' byte
// 5 gives: bit rate, padding and mode, as frames of one stream may); bits 1-2: downsampling 0..2;
// bit 3: capture the synthesis floats.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "harness/file_decoder.h"
#include "input/frame_header.h"

namespace {

// Sync bits set and no reserved value in the layer, version, bit rate and sampling fields; free
// format (index 0) is left to the engine target, which measures it from the stream.
uint32_t DecodableWord(uint32_t word) {
    word |= 0xFFE00000u;
    if (((word >> 19) & 3u) == 1) word ^= 1u << 20;      // version 01 -> 11
    if (((word >> 17) & 3u) == 0) word |= 1u << 17;      // layer 00 -> III
    if (((word >> 12) & 15u) == 15) word &= ~(1u << 12); // index 15 -> 14
    if (((word >> 12) & 15u) == 0) word |= 1u << 12;     // index 0 -> 1
    if (((word >> 10) & 3u) == 3) word &= ~(1u << 10);   // sampling 3 -> 2
    return word;
}

void AppendFrame(std::vector<uint8_t> &file, uint32_t word, const uint8_t *&data, size_t &left) {
    q2::FrameHeader header;
    if (q2::DecodeHeaderWord(word, header) != q2::HeaderFault::None) return;
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(word >> shift));
    const size_t length = size_t(header.DataLength);
    const size_t take = left < length ? left : length;
    file.insert(file.end(), data, data + take);
    file.resize(file.size() + length - take, 0);
    data += take;
    left -= take;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return -1;
    const uint32_t word =
        DecodableWord(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
    const uint8_t options = data[4];
    const uint8_t variation = data[5];
    const uint8_t *rest = data + 6;
    size_t left = size - 6;

    std::vector<uint8_t> file;
    AppendFrame(file, word, rest, left);
    if (options & 1) {
        // Bit rate index (bits 15-12), padding (bit 9) and mode with its extension (bits 7-4).
        uint32_t second = word ^ (uint32_t(variation & 0x0F) << 12) ^ (uint32_t(variation & 0x10) << 5) ^
                          (uint32_t(variation & 0xE0) >> 1);
        AppendFrame(file, DecodableWord(second), rest, left);
    }
    const std::string path = kestrel_fuzz::WriteScratchFile("frames.mpa", file.data(), file.size());

    q2::FileDecodeOptions decodeOptions;
    decodeOptions.maxFrames = 2;
    decodeOptions.downsampleIndex = (options >> 1) & 3;
    if (decodeOptions.downsampleIndex == 3) decodeOptions.downsampleIndex = 0;
    decodeOptions.captureFloats = (options & 8) != 0;
    q2::DecodedFile decoded;
    std::string error;
    if (!q2::DecodeFile(path, decodeOptions, decoded, error)) {
        std::fprintf(stderr, "fuzz_frame_decoders: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
