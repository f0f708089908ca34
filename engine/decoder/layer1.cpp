// SPDX-License-Identifier: MIT
// Layer I frame decoding (ISO/IEC 11172-3): 4-bit allocations, one scale factor per allocated
// sub-band and channel, 12 time slots of samples.
#include <algorithm>

#include "decoder/decoder.h"
#include "decoder/layer12_tables.h"
#include "input/frame_header.h"
#include "input/input_stream.h"

namespace q2 {

namespace {
constexpr int32_t kSlots = 12;
} // namespace

int32_t Decoder::DecodeLayer1Frame(const FrameHeader &header) {
    // A copy the compiler keeps in registers; the stream's reader is not read after the frame.
    BitReader in = stream->Buffers().Reader();
    const Layer12Tables &tables = SharedLayer12Tables();
    const int32_t channels = header.ChannelCount == 1 ? 1 : 2;
    const int32_t bound = channels == 2 ? std::clamp(header.JointStereoBound, 0, 32) : 32;

    // A damaged frame can ask for more bits than it holds: such a frame is output as silence
    // instead of being decoded from whatever follows it. So is a frame cut by the end of the
    // file before its allocation and scale factors are complete.
    const int32_t allocationBits = channels == 2 ? bound * 8 + (32 - bound) * 4 : 32 * 4;
    if (allocationBits > in.BitsLeft() || allocationBits > ReceivedBitsLeft(in))
        return OutputSilence(header, kSlots);

    uint8_t allocation[2][32];
    for (int32_t sb = 0; sb < 32; ++sb) {
        allocation[0][sb] = static_cast<uint8_t>(in.ReadBits(4));
        allocation[1][sb] =
            channels == 2 && sb < bound ? static_cast<uint8_t>(in.ReadBits(4)) : allocation[0][sb];
    }

    int32_t scaleBits = 0, sampleBits = 0;
    for (int32_t sb = 0; sb < 32; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb] == 0) continue;
            scaleBits += 6;
            // From the bound, both channels share one code.
            if (sb < bound || ch == 0) sampleBits += allocation[ch][sb] + 1;
        }
    }
    if (scaleBits + kSlots * sampleBits > in.BitsLeft() || scaleBits > ReceivedBitsLeft(in))
        return OutputSilence(header, kSlots);

    uint8_t scale[2][32] = {};
    for (int32_t sb = 0; sb < 32; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            if (allocation[ch][sb] != 0) scale[ch][sb] = static_cast<uint8_t>(in.ReadBits(6));

    const int32_t limit = SubbandLimit();
    const bool both = OutputsBothChannels(header);
    const int32_t selected = SelectedChannel(header);
    float samples[2][32];
    int32_t clipCount = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // The time slots whose bits the end of the file cut off are silence.
        if (sampleBits > ReceivedBitsLeft(in)) return clipCount + OutputSilence(header, kSlots - slot);
        for (int32_t sb = 0; sb < 32; ++sb) {
            int32_t code = 0;
            for (int32_t ch = 0; ch < channels; ++ch) {
                const int32_t a = allocation[ch][sb];
                if (a == 0) {
                    samples[ch][sb] = 0.0f;
                    continue;
                }
                // From the bound one code serves both channels, each with its own scale factor.
                if (sb < bound || ch == 0) code = static_cast<int32_t>(in.ReadBits(a + 1));
                samples[ch][sb] =
                    static_cast<float>(code - (1 << a) + 1) * tables.ScaleMultipliers[a + 1][scale[ch][sb]];
            }
        }
        for (int32_t ch = 0; ch < channels; ++ch)
            std::fill(samples[ch] + limit, samples[ch] + 32, 0.0f);
        clipCount += both ? OutputTimeSlot(header, samples[0], samples[1])
                          : OutputTimeSlot(header, samples[selected], nullptr);
    }
    return clipCount;
}

} // namespace q2
