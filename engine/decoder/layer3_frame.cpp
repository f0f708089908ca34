// SPDX-License-Identifier: MIT
// One Layer III frame: side information, and every granule from its scale factors to the
// sub-band samples that the polyphase synthesis takes. The main data come from the input
// stream's reservoir, which lies in its frame buffers.
#include <algorithm>
#include <cstring>

#include "decoder/layer3.h"

namespace q2 {

namespace {

// Decodes one granule of every coded channel into state.spectrum; false on a fault.
bool DecodeGranule(Layer3State &state, const Layer3Format &format, SideInfo &side, int gr, BitReader &reader,
                   ScaleFactors (&factors)[2]) {
    int channels = format.Channels();
    for (int ch = 0; ch < channels; ++ch) {
        GranuleInfo &g = side.granules[gr][ch];
        size_t start = reader.Position();
        if (format.lowSamplingRate)
            ReadScaleFactorsLsf(reader, g, ch == 1 && format.Intensity(), factors[ch]);
        else
            ReadScaleFactorsMpeg1(reader, g, state.granule0Factors[ch], factors[ch]);
        if (!format.lowSamplingRate && gr == 0) state.granule0Factors[ch] = factors[ch];
        if (!DecodeSpectrum(reader, start, g, factors[ch], format.rateRow, state.spectrum[ch])) return false;
    }
    return true;
}

} // namespace

bool Layer3ReadSideInfo(const Layer3Format &format, const uint8_t *data, size_t dataLength, SideInfo &side) {
    const int sideBytes = format.SideInfoBytes();
    const int crcBytes = format.errorProtection ? 2 : 0;
    if (dataLength < static_cast<size_t>(sideBytes)) {
        side = SideInfo{};
        side.valid = false;
        return false;
    }
    BitReader reader(data + crcBytes, static_cast<size_t>(sideBytes - crcBytes));
    ReadSideInfo(reader, format, side);
    return side.valid;
}

void Layer3DecodeGranules(Layer3State &state, const Layer3Format &format, SideInfo &side, BitReader *mainData,
                          Layer3Output &out) {
    const int channels = format.Channels();
    const int select = channels == 1 ? 0 : format.channelSelect;
    out.granules = format.Granules();
    out.channels = channels == 2 && select < 0 ? 2 : 1;

    // Granules from the first one that cannot be decoded on are output as silence.
    int firstFaulty = mainData && side.valid ? out.granules : 0;
    ScaleFactors factors[2];
    for (int gr = 0; gr < out.granules; ++gr) {
        bool good = gr < firstFaulty && DecodeGranule(state, format, side, gr, *mainData, factors);
        GranuleInfo *info = side.granules[gr];
        if (!good) {
            firstFaulty = std::min(firstFaulty, gr);
            std::memset(state.spectrum, 0, sizeof(state.spectrum));
        } else if (channels == 2) {
            BandMaxima coded{};
            if (format.Intensity())
                coded =
                    FindBandMaxima(state.spectrum[1],
                                   GetLayer3Tables().maps[format.rateRow][static_cast<int>(info[1].Map())]);
            if (format.MidSide()) MidSideStereo(state.spectrum[0], state.spectrum[1]);
            if (format.Intensity())
                IntensityStereo(state.spectrum[0], state.spectrum[1], info[1], factors[1], coded, format);
        }
        if (channels == 2 && select == 1)
            std::memcpy(state.spectrum[0], state.spectrum[1], sizeof(state.spectrum[0]));
        else if (channels == 2 && select == 3)
            for (int i = 0; i < kGranuleLines; ++i)
                state.spectrum[0][i] += state.spectrum[1][i];
        for (int ch = 0; ch < out.channels; ++ch) {
            // A silent granule's zero lines only pass on the overlap of the granule before.
            GranuleInfo &g = info[ch];
            if (!good) g = GranuleInfo{};
            int subbands = ActiveSubbands(state.spectrum[ch]);
            AliasReduction(state.spectrum[ch], g, subbands);
            HybridSynthesis(state.spectrum[ch], g, subbands, state.overlap[ch], out.samples[gr][ch]);
        }
    }
    out.faultyGranules = out.granules - firstFaulty;
}

} // namespace q2
