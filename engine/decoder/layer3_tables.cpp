// SPDX-License-Identifier: MIT
#include "decoder/layer3_tables.h"

#include <cmath>

namespace q2 {

// Holds the constant Layer III arrays and fills one shared set of derived tables the first time
// GetLayer3Tables is called. BuildTables computes the gain, power, alias and stereo factors, has
// BuildMaps turn each row of band bounds into long, short and mixed coefficient maps, and packs
// the scale lengths last. The bounds are running totals: band b covers bounds[b] up to but not
// including bounds[b + 1], so long rows end at 576 lines and short rows at 192 per window.
const ScaleBandRow kScaleBands[kLayer3RateRows] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
      232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// One entry per long band, which Layer III adds to that band's scale factor when the preflag is
// set.
const uint8_t kPreemphasis[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

const uint8_t kScaleLengthsMpeg1[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                                           {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};

// Each row adds up to the scale factors its block class codes: 21 long, 36 short (12 bands x 3
// windows) or 33 mixed (6 long plus 9 x 3). The highest band has a span in the maps but no count
// here.
const uint8_t kLsfBandCounts[3][6][4] = {
    {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}, {7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},
    {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}, {12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},
    {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}, {6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},
};

namespace {

constexpr double kPi = 3.14159265358979323846;

const double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// Nothing is masked, so each length must stay below 8 or it would spill into the next field; the
// callers pass at most 5. Lengths 4, 4, 3, 3 with row 0 give 4 + 32 + 192 + 1536 = 1764.
uint16_t PackScaleLengths(int s1, int s2, int s3, int s4, int row, int preflag) {
    return static_cast<uint16_t>(s1 | s2 << 3 | s3 << 6 | s4 << 9 | row << 12 | preflag << 15);
}

// Appends at spanCount, so the map must be cleared before its first span. The fullest map, the
// short one, takes 13 x 3 = 39 of the 40 slots.
void AddSpan(BandMap &map, int firstLine, int count, int step, int window, int band, int scaleIndex) {
    map.spans[map.spanCount++] = BandSpan{static_cast<int16_t>(firstLine), static_cast<int16_t>(count),
                                          static_cast<int8_t>(step),       static_cast<int8_t>(window),
                                          static_cast<int8_t>(band),       static_cast<int8_t>(scaleIndex)};
    map.valueCount += count;
}

void AddShortBands(BandMap &map, const ScaleBandRow &row, int firstBand, int line, int scaleBase) {
    for (int band = firstBand; band < 13; ++band) {
        int width = row.shortBounds[band + 1] - row.shortBounds[band];
        for (int window = 0; window < 3; ++window)
            AddSpan(map, line + window, width, 3, window, band, scaleBase + 3 * (band - firstBand) + window);
        line += 3 * width;
    }
}

void BuildMaps(Layer3Tables &t) {
    for (int rate = 0; rate < kLayer3RateRows; ++rate) {
        const ScaleBandRow &row = kScaleBands[rate];

        BandMap &longMap = t.maps[rate][static_cast<int>(BlockMap::Long)];
        longMap = {};
        longMap.longBands = 22;
        for (int band = 0; band < 22; ++band)
            AddSpan(longMap, row.longBounds[band], row.longBounds[band + 1] - row.longBounds[band], 1, 3,
                    band, band);

        BandMap &shortMap = t.maps[rate][static_cast<int>(BlockMap::Short)];
        shortMap = {};
        AddShortBands(shortMap, row, 0, 0, 0);

        // A mixed block codes its lowest 36 lines (two sub-bands) as long bands: 8 of them
        // at the MPEG-1 rates, 6 at the lower rates (whose scale-factor counts give 6 long
        // values); the short bands follow from band 3, where the long part ends.
        BandMap &mixedMap = t.maps[rate][static_cast<int>(BlockMap::Mixed)];
        mixedMap = {};
        int longBands = rate < 3 ? 8 : 6;
        mixedMap.longBands = longBands;
        for (int band = 0; band < longBands; ++band)
            AddSpan(mixedMap, row.longBounds[band], row.longBounds[band + 1] - row.longBounds[band], 1, 3,
                    band, band);
        // The start line must equal 3 * shortBounds[3] for the spans to join without a gap and end
        // at 576. It does in every row: 36 = 3 * 12 in rows 0 to 7, and 72 = 3 * 24 in row 8.
        AddShortBands(mixedMap, row, 3, row.longBounds[longBands], longBands);
    }
}

Layer3Tables *BuildTables() {
    static Layer3Tables t;
    // Four steps halve the gain: entry 46 is 1.0 and entry 50 is 0.5.
    for (int k = 0; k < Layer3Tables::kGainEntries; ++k)
        t.gainPower[k] = static_cast<float>(std::pow(2.0, -(k - 46) / 4.0));
    for (int i = 0; i < 8207; ++i)
        t.powerFourThirds[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
    for (int i = 0; i < 8; ++i) {
        double c = kAliasCoefficients[i];
        // The squares of each cs and ca pair add up to 1, so a butterfly using them is a rotation
        // that keeps the energy.
        t.aliasCs[i] = static_cast<float>(1.0 / std::sqrt(1.0 + c * c));
        t.aliasCa[i] = static_cast<float>(c / std::sqrt(1.0 + c * c));
    }
    for (int i = 0; i < 7; ++i) {
        // Position 6 has an infinite ratio: all of the signal is in the left channel.
        double left = 1.0, right = 0.0;
        if (i < 6) {
            // The two shares add up to 1: position 0 puts everything in the right channel, and
            // position 3, where the tangent is 1, gives 0.5 to each.
            double ratio = std::tan(i * kPi / 12.0);
            left = ratio / (1.0 + ratio);
            right = 1.0 / (1.0 + ratio);
        }
        t.intensityRatio[0][i] = static_cast<float>(left);
        t.intensityRatio[1][i] = static_cast<float>(right);
        t.intensityRatio[2][i] = static_cast<float>(std::sqrt(2.0) * left);
        t.intensityRatio[3][i] = static_cast<float>(std::sqrt(2.0) * right);
    }
    for (int j = 0; j < 2; ++j) {
        double base = std::pow(2.0, -(j + 1) / 4.0);
        for (int i = 0; i < 32; ++i) {
            double p1 = 1.0, p2 = 1.0;
            // Odd positions attenuate only the first factor and even ones only the second;
            // position 0 leaves both at 1. With j = 1 and i = 3, p1 is (2^-0.5)^2 = 0.5 and p2
            // stays 1.
            if (i % 2 == 1)
                p1 = std::pow(base, (i + 1) / 2);
            else if (i > 0)
                p2 = std::pow(base, i / 2);
            t.lsfIntensity[0][j][i] = static_cast<float>(p1);
            t.lsfIntensity[1][j][i] = static_cast<float>(p2);
            t.lsfIntensity[2][j][i] = static_cast<float>(std::sqrt(2.0) * p1);
            t.lsfIntensity[3][j][i] = static_cast<float>(std::sqrt(2.0) * p2);
        }
    }
    BuildMaps(t);
    // The index is a mixed-radix number in three ranges of 400 (5 x 5 x 4 x 4), 100 (5 x 5 x 4)
    // and 12 (4 x 3) values, which fill the 512 entries exactly. Each range selects its own row of
    // kLsfBandCounts, and only the last sets the preflag.
    for (int n = 0; n < 512; ++n) {
        if (n < 400)
            t.lsfScaleLengths[n] = PackScaleLengths((n >> 4) / 5, (n >> 4) % 5, (n % 16) >> 2, n % 4, 0, 0);
        else if (n < 500) {
            int m = n - 400;
            t.lsfScaleLengths[n] = PackScaleLengths((m >> 2) / 5, (m >> 2) % 5, m % 4, 0, 1, 0);
        } else {
            int m = n - 500;
            t.lsfScaleLengths[n] = PackScaleLengths(m / 3, m % 3, 0, 0, 2, 1);
        }
    }
    // Same scheme with ranges of 180 (5 x 6 x 6), 64 (4 x 4 x 4) and 12 (4 x 3) values and rows 3
    // to 5. Entry 179 unpacks to lengths 4, 5 and 5.
    for (int n = 0; n < 256; ++n) {
        if (n < 180)
            t.lsfIntensityScaleLengths[n] = PackScaleLengths(n / 36, (n % 36) / 6, n % 6, 0, 3, 0);
        else if (n < 244) {
            int m = n - 180;
            t.lsfIntensityScaleLengths[n] = PackScaleLengths(m >> 4, (m >> 2) % 4, m % 4, 0, 4, 0);
        } else {
            int m = n - 244;
            t.lsfIntensityScaleLengths[n] = PackScaleLengths(m / 3, m % 3, 0, 0, 5, 0);
        }
    }
    return &t;
}

} // namespace

// The static local makes concurrent first callers wait until the build has finished, so none sees
// a half-filled table.
const Layer3Tables &GetLayer3Tables() {
    static const Layer3Tables *tables = BuildTables();
    return *tables;
}

} // namespace q2
