// Joint stereo processing of Layer III granules: mid/side and intensity stereo.
#include <algorithm>

#include "decoder/layer3.h"

namespace q2 {

void MidSideStereo(float *left, float *right) {
    for (int i = 0; i < kGranuleLines; ++i) {
        float mid = left[i];
        float side = right[i];
        left[i] = mid + side;
        right[i] = mid - side;
    }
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

    // Spans of the top band (long 21, short 12) have no factor: they use the band below.
    int lastSpanOfBand[13][4];
    for (int i = 0; i < map.spanCount; ++i)
        if (map.spans[i].band < 13) lastSpanOfBand[map.spans[i].band][map.spans[i].window] = i;
    auto scaleIndexOf = [&](const BandSpan &s) {
        bool top = s.window == 3 ? s.band == 21 : s.band == 12;
        if (!top) return static_cast<int>(s.scaleIndex);
        int below = s.window == 3 ? s.scaleIndex - 1 : map.spans[lastSpanOfBand[11][s.window]].scaleIndex;
        return below;
    };

    const bool shortPartEmpty =
        maxima.shortBand[0] <= 3 && maxima.shortBand[1] <= 3 && maxima.shortBand[2] <= 3;
    for (int i = 0; i < map.spanCount; ++i) {
        const BandSpan &s = map.spans[i];
        bool inRegion;
        if (s.window == 3)
            inRegion = s.band >= maxima.longBand && (map.longBands == 22 || shortPartEmpty);
        else
            inRegion = s.band >= maxima.shortBand[s.window];
        if (inRegion) ProcessSpan(left, right, s, Position(rightFactors, scaleIndexOf(s), format), factors);
    }
}

} // namespace q2
