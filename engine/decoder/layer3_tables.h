// SPDX-License-Identifier: MIT
// Constant tables of the Layer III decoder: scale-factor bands of all nine sampling
// rates, the coefficient maps built from them, gains, powers, stereo factors and the
// packed scale-length tables of the lower sampling frequencies.
#pragma once

#include <cstdint>

namespace q2 {

// Sampling rows: 0 44100, 1 48000, 2 32000, 3 22050, 4 24000, 5 16000, 6 11025, 7 12000, 8 8000 Hz.
constexpr int kLayer3RateRows = 9;
constexpr int kGranuleLines = 576;

struct ScaleBandRow {
    int16_t longBounds[23];  // lines
    int16_t shortBounds[14]; // lines per window
};
extern const ScaleBandRow kScaleBands[kLayer3RateRows];

// One scale-factor band of one window, in the order the bitstream codes its values.
// Coefficient k of the span lies at firstLine + k * step (step 3 interleaves the three
// short windows, as the hybrid synthesis reads them).
struct BandSpan {
    int16_t firstLine;
    int16_t count;
    int8_t step;       // 1 for a long band, 3 for a short window
    int8_t window;     // 0..2 short window, 3 long band
    int8_t band;       // scale-factor band number
    int8_t scaleIndex; // index into the granule's scale-factor array
};

enum class BlockMap { Long = 0, Short = 1, Mixed = 2 };

struct BandMap {
    BandSpan spans[40];
    int spanCount;
    int longBands;  // long bands at the start (22 long, 0 short, 8 or 6 mixed)
    int valueCount; // the values the spans hold, in coding order
};

// Scale-factor array size: 13 short bands x 3 windows covers every layout.
constexpr int kScaleFactorCount = 39;

struct Layer3Tables {
    // 2^(-(k - 46) / 4); index 256 + powdiff - global_gain (+2 under mid/side) is a
    // granule's base. Extra entries keep every reachable index inside the table.
    static constexpr int kGainEntries = 384;
    float gainPower[kGainEntries];
    float powerFourThirds[8207]; // i^(4/3), up to 15 + 2^13 - 1
    float aliasCs[8];
    float aliasCa[8];
    // MPEG-1 intensity: [plain left, plain right, scaled left, scaled right][position 0..6]
    float intensityRatio[4][7];
    // Lower rates: [p1, p2, scaled p1, scaled p2][scalefac_compress & 1][position 0..31: 5-bit lengths]
    float lsfIntensity[4][2][32];
    BandMap maps[kLayer3RateRows][3];
    uint16_t lsfScaleLengths[512];
    uint16_t lsfIntensityScaleLengths[256];
};

// Built once per process on first use; read-only afterwards.
const Layer3Tables &GetLayer3Tables();

// Packed scale-length entry fields.
inline int ScaleLength(uint16_t entry, int group) {
    return (entry >> (3 * group)) & 7;
}
inline int ScaleLengthRow(uint16_t entry) {
    return (entry >> 12) & 7;
}
inline int ScaleLengthPreflag(uint16_t entry) {
    return (entry >> 15) & 1;
}

extern const uint8_t kPreemphasis[22];
extern const uint8_t kScaleLengthsMpeg1[16][2];
// Values per slen group, [block class: long, short, mixed][row 0..5][group].
extern const uint8_t kLsfBandCounts[3][6][4];

} // namespace q2
