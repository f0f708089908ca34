// SPDX-License-Identifier: MIT
// Layer II frame decoding (ISO/IEC 11172-3, and ISO/IEC 13818-3 for the lower sampling
// frequencies): table-driven allocations, scale factor selection, three scale factors per
// allocated sub-band and channel, and 12 groups of three time slots of (possibly grouped) codes.
#include <algorithm>

#include "decoder/decoder.h"
#include "decoder/layer12_tables.h"
#include "input/frame_header.h"
#include "input/input_stream.h"

namespace q2 {

namespace {

constexpr int32_t kGroups = 12;
constexpr int32_t kSlots = 3 * kGroups;

// Bits one group of three samples takes for a quantiser.
int32_t GroupBits(const Layer2AllocEntry &quantiser) {
    return quantiser.levels > 0 ? quantiser.bits : 3 * quantiser.bits;
}

// Reads the code(s) of one group of three samples and requantises them once for each of the
// `channelCount` scale factor indices in `scales` (joint sub-bands share their codes).
void ReadGroup(BitReader &in, const Layer12Tables &tables, const Layer2AllocEntry &quantiser,
               const uint8_t *scales, int32_t channelCount, float (*out)[3]) {
    if (quantiser.levels > 0) {
        const GroupTriple &rows = tables.GroupTableByLevels[quantiser.levels][in.ReadBits(quantiser.bits)];
        for (int32_t ch = 0; ch < channelCount; ++ch)
            for (int32_t j = 0; j < 3; ++j)
                out[ch][j] = tables.ScaleMultipliers[rows.rows[j]][scales[ch]];
    } else {
        int32_t codes[3];
        for (int32_t &code : codes)
            code = static_cast<int32_t>(in.ReadBits(quantiser.bits)) + quantiser.levels;
        for (int32_t ch = 0; ch < channelCount; ++ch) {
            const float step = tables.ScaleMultipliers[quantiser.bits][scales[ch]];
            for (int32_t j = 0; j < 3; ++j)
                out[ch][j] = static_cast<float>(codes[j]) * step;
        }
    }
}

} // namespace

int32_t Decoder::DecodeLayer2Frame(const FrameHeader &header) {
    // A copy the compiler keeps in registers; the stream's reader is not read after the frame.
    BitReader in = stream->Buffers().Reader();
    const Layer12Tables &tables = SharedLayer12Tables();
    const int32_t tableNumber = std::clamp(header.LayerIITableNumber, 0, 4);
    const Layer2AllocEntry *const *rows = Layer2AllocTables[tableNumber].rows;
    const int32_t subbands = Layer2AllocTables[tableNumber].subbands;
    const int32_t channels = header.ChannelCount == 1 ? 1 : 2;
    const int32_t bound = channels == 2 ? std::clamp(header.JointStereoBound, 0, subbands) : subbands;

    // A frame whose allocation asks for more bits than it holds is output as silence: its
    // samples would be read from whatever follows it. So is a frame cut by the end of the file
    // before its allocation, scale factor selection and scale factors are complete.
    int32_t allocationBits = 0;
    for (int32_t sb = 0; sb < subbands; ++sb)
        allocationBits += rows[sb][0].bits * (sb < bound ? channels : 1);
    if (allocationBits > in.BitsLeft() || allocationBits > ReceivedBitsLeft(in))
        return OutputSilence(header, kSlots);

    const Layer2AllocEntry *quantiser[2][32] = {};
    uint8_t allocated[2][32] = {};
    for (int32_t sb = 0; sb < subbands; ++sb) {
        const int32_t nbal = rows[sb][0].bits;
        const uint32_t a0 = in.ReadBits(nbal);
        const uint32_t a1 = channels == 2 && sb < bound ? in.ReadBits(nbal) : a0;
        allocated[0][sb] = a0 != 0;
        allocated[1][sb] = channels == 2 && a1 != 0;
        quantiser[0][sb] = &rows[sb][a0];
        quantiser[1][sb] = &rows[sb][a1];
    }

    int32_t scfsiBits = 0;
    for (int32_t sb = 0; sb < subbands; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            scfsiBits += allocated[ch][sb] ? 2 : 0;
    if (scfsiBits > in.BitsLeft() || scfsiBits > ReceivedBitsLeft(in)) return OutputSilence(header, kSlots);

    uint8_t scfsi[2][32] = {};
    for (int32_t sb = 0; sb < subbands; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            if (allocated[ch][sb]) scfsi[ch][sb] = static_cast<uint8_t>(in.ReadBits(2));

    static constexpr int32_t kScaleBits[4] = {18, 12, 6, 12};
    int32_t scaleBits = 0, groupBits = 0;
    for (int32_t sb = 0; sb < subbands; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (!allocated[ch][sb]) continue;
            scaleBits += kScaleBits[scfsi[ch][sb]];
            if (sb < bound || ch == 0) groupBits += GroupBits(*quantiser[ch][sb]);
        }
    }
    if (scaleBits + kGroups * groupBits > in.BitsLeft() || scaleBits > ReceivedBitsLeft(in))
        return OutputSilence(header, kSlots);

    // scale[ch][sb][part]: part 0 serves groups 0-3, part 1 groups 4-7, part 2 groups 8-11.
    uint8_t scale[2][32][3] = {};
    for (int32_t sb = 0; sb < subbands; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (!allocated[ch][sb]) continue;
            uint8_t *s = scale[ch][sb];
            switch (scfsi[ch][sb]) {
            case 0:
                s[0] = static_cast<uint8_t>(in.ReadBits(6));
                s[1] = static_cast<uint8_t>(in.ReadBits(6));
                s[2] = static_cast<uint8_t>(in.ReadBits(6));
                break;
            case 1:
                s[0] = s[1] = static_cast<uint8_t>(in.ReadBits(6));
                s[2] = static_cast<uint8_t>(in.ReadBits(6));
                break;
            case 2:
                s[0] = s[1] = s[2] = static_cast<uint8_t>(in.ReadBits(6));
                break;
            default:
                s[0] = static_cast<uint8_t>(in.ReadBits(6));
                s[1] = s[2] = static_cast<uint8_t>(in.ReadBits(6));
                break;
            }
        }
    }

    const int32_t limit = std::min(subbands, SubbandLimit());
    const bool both = OutputsBothChannels(header);
    const int32_t selected = SelectedChannel(header);
    // samples[ch][slot][sb] for the three time slots of one group.
    float samples[2][3][32];
    int32_t clipCount = 0;
    for (int32_t group = 0; group < kGroups; ++group) {
        // The groups whose bits the end of the file cut off are silence.
        if (groupBits > ReceivedBitsLeft(in)) return clipCount + OutputSilence(header, 3 * (kGroups - group));
        const int32_t part = group / 4;
        for (int32_t sb = 0; sb < subbands; ++sb) {
            float values[2][3] = {};
            if (sb < bound) {
                for (int32_t ch = 0; ch < channels; ++ch) {
                    if (!allocated[ch][sb]) continue;
                    ReadGroup(in, tables, *quantiser[ch][sb], &scale[ch][sb][part], 1, &values[ch]);
                }
            } else if (allocated[0][sb]) {
                const uint8_t scales[2] = {scale[0][sb][part], scale[1][sb][part]};
                ReadGroup(in, tables, *quantiser[0][sb], scales, channels, values);
            }
            for (int32_t ch = 0; ch < channels; ++ch)
                for (int32_t j = 0; j < 3; ++j)
                    samples[ch][j][sb] = values[ch][j];
        }
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t j = 0; j < 3; ++j)
                std::fill(samples[ch][j] + limit, samples[ch][j] + 32, 0.0f);
        for (int32_t j = 0; j < 3; ++j)
            clipCount += both ? OutputTimeSlot(header, samples[0][j], samples[1][j])
                              : OutputTimeSlot(header, samples[selected][j], nullptr);
    }
    return clipCount;
}

} // namespace q2
