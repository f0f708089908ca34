// SPDX-License-Identifier: MIT
// Joint stereo processing of Layer III granules: mid/side and intensity stereo.
#include <algorithm>

#include "decoder/kernels.h"
#include "decoder/layer3.h"

namespace q2 {

void MidSideStereo(float *left, float *right) {
    Kernels().midSide(left, right, kGranuleLines);
}

namespace {

struct IntensityFactors {
    const float *left; // by position
    const float *right;
};

IntensityFactors FactorsFor(const GranuleInfo &rightInfo, const Layer3Format &format) {
    const Layer3Tables &t = GetLayer3Tables();
    int scaled = format.MidSide() ? 2 : 0;
    if (format.lowSamplingRate) {
        int p = rightInfo.scalefacCompress & 1;
        return {t.lsfIntensity[scaled][p], t.lsfIntensity[scaled + 1][p]};
    }
    return {t.intensityRatio[scaled], t.intensityRatio[scaled + 1]};
}

// The position of a band with scale-factor index `index`, or -1 when it is not
// intensity-coded. An MPEG-1 position of 7 or more (4-bit lengths allow up to 15) means
// the same as 7: no intensity ratio exists for it. At the lower rates the largest value of
// the band's length marks it (positions reach 30 with 5-bit lengths).
int Position(const ScaleFactors &sf, int index, const Layer3Format &format) {
    int position = sf.values[index];
    if (format.lowSamplingRate) return position == sf.illegalPosition[index] ? -1 : std::min(position, 31);
    return position >= 7 ? -1 : position;
}

void ProcessSpan(float *left, float *right, const BandSpan &span, int position, const IntensityFactors &f) {
    if (position < 0) return;
    float k0 = f.left[position];
    float k1 = f.right[position];
    for (int k = 0, line = span.firstLine; k < span.count && line < kGranuleLines; ++k, line += span.step) {
        float v = left[line];
        left[line] = v * k0;
        right[line] = v * k1;
    }
}

} // namespace

void IntensityStereo(float *left, float *right, const GranuleInfo &rightInfo,
                     const ScaleFactors &rightFactors, const BandMaxima &maxima, const Layer3Format &format) {
    const BandMap &map = GetLayer3Tables().maps[format.rateRow][static_cast<int>(rightInfo.Map())];
    const IntensityFactors factors = FactorsFor(rightInfo, format);

    const bool shortPartEmpty =
        maxima.shortBand[0] <= 3 && maxima.shortBand[1] <= 3 && maxima.shortBand[2] <= 3;
    for (int i = 0; i < map.spanCount; ++i) {
        const BandSpan &s = map.spans[i];
        const bool isLong = s.window == 3;
        const int firstIntensityBand = isLong ? maxima.longBand : maxima.shortBand[s.window];
        if (s.band < firstIntensityBand || (isLong && map.longBands < 22 && !shortPartEmpty)) continue;
        int position;
        if (s.band != (isLong ? 21 : 12)) {
            position = Position(rightFactors, s.scaleIndex, format);
        } else {
            // The top band (long 21, short 12) has no factor of its own: it takes the position
            // of the band below (one factor back in a long layout, three in a short one). At
            // the lower rates, when that band holds channel 1's coded values its factor is a
            // scale factor, not a position, and the top band takes position 0 instead.
            const bool belowIsIntensity = s.band - 1 >= firstIntensityBand;
            if (format.lowSamplingRate && !belowIsIntensity)
                position = 0;
            else
                position = Position(rightFactors, s.scaleIndex - (isLong ? 1 : 3), format);
        }
        ProcessSpan(left, right, s, position, factors);
    }
}

} // namespace q2
