// SPDX-License-Identifier: MIT
// A bit reservoir of the tests' own, so that the Layer III core can be checked on frames
// built by hand and on whole streams without the engine's input stream (whose reservoir
// lies in its frame buffers). Each frame's main data are appended behind the bytes kept
// from the frames before; a frame that reaches back further than that decodes as silence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/layer3.h"
#include "input/bit_reader.h"

namespace q2test {

struct TestReservoir {
    static constexpr int kReservoirBytes = 512; // main_data_begin reaches back at most 511 bytes
    static constexpr int kFrameBytes = 4096;    // room for the main data of one frame
    uint8_t mainData[kReservoirBytes + kFrameBytes + 8] = {};
    int fill = 0; // bytes of earlier frames' main data in front of the current frame

    // As after a seek: the next frame's reach-back finds no bytes.
    void Reset() { fill = 0; }
};

// Decodes one frame through `reservoir`: `data` holds the bytes after the 4-byte header (CRC
// word first when the header announces one). Always yields every granule of the frame: those
// that cannot be decoded come out as silence.
inline void DecodeFrame(q2::Layer3State &state, TestReservoir &reservoir, const q2::Layer3Format &format,
                        const uint8_t *data, size_t dataLength, q2::Layer3Output &out) {
    q2::SideInfo side;
    const int sideBytes = format.SideInfoBytes();
    if (!q2::Layer3ReadSideInfo(format, data, dataLength, side) && dataLength < size_t(sideBytes)) {
        // Too short even for the side information: silence, and the reservoir is gone.
        reservoir.Reset();
        q2::Layer3DecodeGranules(state, format, side, nullptr, out);
        return;
    }
    const int bytes = std::clamp(static_cast<int>(dataLength) - sideBytes, 0, TestReservoir::kFrameBytes);
    const int fill = reservoir.fill;
    std::memcpy(reservoir.mainData + fill, data + sideBytes, static_cast<size_t>(bytes));
    const int end = fill + bytes;
    std::memset(reservoir.mainData + end, 0, 8);
    const int begin = side.mainDataBegin <= fill ? fill - side.mainDataBegin : -1;

    q2::BitReader reader;
    if (begin >= 0) reader = q2::BitReader(reservoir.mainData + begin, static_cast<size_t>(end - begin));
    q2::Layer3DecodeGranules(state, format, side, begin >= 0 ? &reader : nullptr, out);

    // The last bytes of the main data stay for the next frame's reach-back.
    const int keep = std::min(end, TestReservoir::kReservoirBytes);
    std::memmove(reservoir.mainData, reservoir.mainData + end - keep, static_cast<size_t>(keep));
    reservoir.fill = keep;
}

} // namespace q2test
