// SPDX-License-Identifier: MIT
// Side information and scale factors of Layer III granules.
#include <algorithm>

#include "decoder/layer3.h"

namespace q2 {

namespace {

// Gain index of a scale factor of 0: 2^((global_gain - 210) / 4), halved when two
// channels are mixed into one, times 1/sqrt 2 under mid/side.
int GainBase(int globalGain, const Layer3Format &format) {
    // A larger index means a smaller gain, a factor of 2^(-1/4) per step: global_gain 210 gives
    // 46, 206 gives 50, half as loud. The 8-bit field keeps this between 1 and 256 before the
    // additions.
    int base = 256 - globalGain;
    if (format.channelSelect == 3 && format.Channels() == 2) base += 4;
    // Two quarter-steps make the 1/sqrt 2 that MidSideStereo leaves out of its sum and difference.
    if (format.MidSide()) base += 2;
    return base;
}

// Fields are read in bitstream order, so a skipped or reordered read would shift everything after
// it. `valid` is only ever cleared here, so one bad granule marks the whole frame.
void ReadGranule(BitReader &reader, const Layer3Format &format, GranuleInfo &g, bool &valid) {
    const ScaleBandRow &bands = kScaleBands[format.rateRow];
    g.part23Length = static_cast<int>(reader.ReadBits(12));
    // The 9-bit field can hold 511, but 288 pairs already fill the 576 lines.
    g.bigValues = std::min(288, static_cast<int>(reader.ReadBits(9)));
    g.globalGain = static_cast<int>(reader.ReadBits(8));
    g.gainBase = GainBase(g.globalGain, format);
    g.scalefacCompress = static_cast<int>(reader.ReadBits(format.lowSamplingRate ? 9 : 4));
    g.windowSwitching = static_cast<int>(reader.ReadBit());
    // Both branches consume 22 bits, so the flags after them sit at the same offset either way.
    if (g.windowSwitching) {
        g.blockType = static_cast<int>(reader.ReadBits(2));
        g.mixedBlock = static_cast<int>(reader.ReadBit());
        g.tableSelect[0] = static_cast<int>(reader.ReadBits(5));
        g.tableSelect[1] = static_cast<int>(reader.ReadBits(5));
        g.tableSelect[2] = 0;
        for (int w = 0; w < 3; ++w)
            g.subblockGain[w] = static_cast<int>(reader.ReadBits(3));
        if (g.blockType == 0) valid = false;
        // Region 0 ends after 36 lines of a short block and after long band 7 otherwise
        // (line 36 at the MPEG-1 rates, 54 at most lower rates).
        g.region1Start = g.blockType == 2 ? 3 * bands.shortBounds[3] : bands.longBounds[8];
        g.region2Start = kGranuleLines;
    } else {
        g.blockType = 0;
        g.mixedBlock = 0;
        for (int r = 0; r < 3; ++r)
            g.tableSelect[r] = static_cast<int>(reader.ReadBits(5));
        int region0Count = static_cast<int>(reader.ReadBits(4));
        int region1Count = static_cast<int>(reader.ReadBits(3));
        // The counts are stored one less than the bands they cover: 7 and 5 start region 1 at band
        // 8 and region 2 at band 14. The largest sum, 15 + 7 + 2 = 24, needs the clamp to 22.
        g.region1Start = bands.longBounds[std::min(22, region0Count + 1)];
        g.region2Start = bands.longBounds[std::min(22, region0Count + region1Count + 2)];
    }
    // The lower sampling frequencies send no such bit; ReadScaleFactorsLsf sets preflag from the
    // scale length entry instead.
    if (!format.lowSamplingRate) g.preflag = static_cast<int>(reader.ReadBit());
    g.scalefacScale = static_cast<int>(reader.ReadBit());
    g.count1Table = static_cast<int>(reader.ReadBit());
}

} // namespace

void ReadSideInfo(BitReader &reader, const Layer3Format &format, SideInfo &side) {
    int channels = format.Channels();
    // ReadGranule relies on this reset: without a window switch it leaves subblockGain untouched,
    // and it only ever clears `valid`.
    side = SideInfo{};
    if (format.lowSamplingRate) {
        side.mainDataBegin = static_cast<int>(reader.ReadBits(8));
        side.privateBits = static_cast<int>(reader.ReadBits(channels == 1 ? 1 : 2));
    } else {
        side.mainDataBegin = static_cast<int>(reader.ReadBits(9));
        side.privateBits = static_cast<int>(reader.ReadBits(channels == 1 ? 5 : 3));
        for (int ch = 0; ch < channels; ++ch) {
            side.granules[0][ch].scfsi = -1;
            side.granules[1][ch].scfsi = static_cast<int>(reader.ReadBits(4));
        }
    }
    for (int gr = 0; gr < format.Granules(); ++gr)
        for (int ch = 0; ch < channels; ++ch)
            ReadGranule(reader, format, side.granules[gr][ch], side.valid);
}

int ReadScaleFactorsMpeg1(BitReader &reader, const GranuleInfo &g, const ScaleFactors &granule0,
                          ScaleFactors &out) {
    int slen1 = kScaleLengthsMpeg1[g.scalefacCompress][0];
    int slen2 = kScaleLengthsMpeg1[g.scalefacCompress][1];
    // This wipes `out` before granule 0's factors are copied, so `granule0` must be a different
    // object. Bands that carry no factor keep 0.
    out = ScaleFactors{};
    for (int &position : out.illegalPosition)
        position = 7;
    int bits = 0;
    auto read = [&](int first, int count, int slen) {
        for (int i = first; i < first + count; ++i)
            out.values[i] = static_cast<int>(reader.ReadBits(slen));
        bits += count * slen;
    };
    if (g.blockType == 2) {
        if (g.mixedBlock) {
            // Short bands have one factor per window: 8 long + 3 x 3 short make 17, then 6 x 3
            // make 18.
            read(0, 17, slen1);  // long bands 0..7, short bands 3..5
            read(17, 18, slen2); // short bands 6..11
        } else {
            read(0, 18, slen1);
            read(18, 18, slen2);
        }
        return bits;
    }
    // Long blocks: granule 1 takes the factors of a band group whose scfsi bit is set
    // from granule 0 of the same channel.
    static const int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        int first = kGroupStart[group];
        int count = kGroupStart[group + 1] - first;
        // The top bit belongs to group 0: scfsi 10 (binary 1010) reuses groups 0 and 2 and reads 1
        // and 3. The sign test is needed because -1 has every bit set.
        bool reuse = g.scfsi >= 0 && (g.scfsi & (8 >> group));
        if (reuse)
            std::copy(granule0.values + first, granule0.values + first + count, out.values + first);
        else
            read(first, count, group < 2 ? slen1 : slen2);
    }
    return bits;
}

int ReadScaleFactorsLsf(BitReader &reader, GranuleInfo &g, bool intensityChannel, ScaleFactors &out) {
    const Layer3Tables &tables = GetLayer3Tables();
    // With intensity coding the lowest bit of the field plays no part in the lengths, so the 9-bit
    // value is halved to an index of 0 to 255.
    uint16_t entry = intensityChannel ? tables.lsfIntensityScaleLengths[g.scalefacCompress >> 1]
                                      : tables.lsfScaleLengths[g.scalefacCompress];
    // Must be set before DecodeSpectrum runs, which adds the pre-emphasis to long-band factors by
    // this flag.
    g.preflag = ScaleLengthPreflag(entry);
    int blockClass = g.blockType != 2 ? 0 : g.mixedBlock ? 2 : 1;
    const uint8_t *counts = kLsfBandCounts[blockClass][ScaleLengthRow(entry)];
    out = ScaleFactors{};
    int index = 0;
    int bits = 0;
    for (int group = 0; group < 4; ++group) {
        int slen = ScaleLength(entry, group);
        // The largest value of a band's length marks it as not intensity-coded.
        int illegal = (1 << slen) - 1;
        // `index` runs on across the four groups, so their factors lie back to back in `out`.
        for (int i = 0; i < counts[group]; ++i, ++index) {
            out.values[index] = static_cast<int>(reader.ReadBits(slen));
            // Kept per factor because the length differs by group: 3 bits give 7, 4 bits give 15.
            out.illegalPosition[index] = illegal;
        }
        bits += counts[group] * slen;
    }
    return bits;
}

} // namespace q2
