// SPDX-License-Identifier: MIT
// Layer III decoding for MPEG-1, MPEG-2 and MPEG-2.5, from a frame's bytes to the
// sub-band samples of its granules. The steps are plain functions so that each can be
// tested on its own; the engine's frame decoder (layer3_decoder.cpp) runs them in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/layer3_tables.h"
#include "input/bit_reader.h"

namespace q2 {

struct Layer3Format {
    int lowSamplingRate = 0; // 1 for MPEG-2 and MPEG-2.5: one granule, LSF syntax
    int rateRow = 0;         // 0..8, see layer3_tables.h
    int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int modeExtension = 0;
    int errorProtection = 0; // a 2-byte CRC word precedes the side information
    int channelSelect = -1;  // -1 both, 0 left, 1 right, 3 mix both into one

    int Channels() const { return mode == 3 ? 1 : 2; }
    int Granules() const { return lowSamplingRate ? 1 : 2; }
    bool MidSide() const { return mode == 1 && (modeExtension & 2); }
    bool Intensity() const { return mode == 1 && (modeExtension & 1); }
    int SideInfoBytes() const {
        int bytes = lowSamplingRate ? (Channels() == 1 ? 9 : 17) : (Channels() == 1 ? 17 : 32);
        return bytes + (errorProtection ? 2 : 0);
    }
};

struct GranuleInfo {
    int scfsi = -1; // MPEG-1 granule 1: the channel's four scfsi bits; -1 otherwise
    int part23Length = 0;
    int bigValues = 0;
    int globalGain = 0;
    int scalefacCompress = 0;
    int windowSwitching = 0;
    int blockType = 0;
    int mixedBlock = 0;
    int tableSelect[3] = {};
    int subblockGain[3] = {};
    int region1Start = 0; // in lines
    int region2Start = 0; // in lines
    int preflag = 0;
    int scalefacScale = 0;
    int count1Table = 0;
    int gainBase = 0; // index into gainPower of a scale factor of 0

    BlockMap Map() const {
        if (blockType != 2) return BlockMap::Long;
        return mixedBlock ? BlockMap::Mixed : BlockMap::Short;
    }
};

struct SideInfo {
    int mainDataBegin = 0;
    int privateBits = 0;
    GranuleInfo granules[2][2]; // [granule][channel]
    bool valid = true;          // false: a granule switches windows with block type 0
};

// A granule's scale factors (layout per BandMap scaleIndex) and, for the intensity
// positions of channel 1, the value that marks a band as not intensity-coded.
struct ScaleFactors {
    int values[kScaleFactorCount] = {};
    int illegalPosition[kScaleFactorCount] = {};
};

// Reads the side information; the reader stands at its first bit (after the CRC word).
void ReadSideInfo(BitReader &reader, const Layer3Format &format, SideInfo &side);

// Scale factors of one granule and channel; returns the bits read. `granule0` holds the
// channel's granule-0 factors, which scfsi makes granule 1 reuse (MPEG-1 only).
int ReadScaleFactorsMpeg1(BitReader &reader, const GranuleInfo &g, const ScaleFactors &granule0,
                          ScaleFactors &out);
// Lower sampling frequencies; `intensityChannel` is set for channel 1 under intensity stereo.
int ReadScaleFactorsLsf(BitReader &reader, GranuleInfo &g, bool intensityChannel, ScaleFactors &out);

// Huffman decoding and requantisation of one granule and channel into its 576 lines,
// reordered as the hybrid synthesis reads them. The reader stands after the scale
// factors; `granuleStart` is the bit where the granule's part 2 began. Returns false when
// the coded values need more bits than part2_3_length; the reader then stands wherever
// decoding stopped. On success it stands at the end of the granule.
bool DecodeSpectrum(BitReader &reader, size_t granuleStart, const GranuleInfo &g, const ScaleFactors &sf,
                    int rateRow, float *lines);

// Highest band holding a non-zero line: per short window and for the long bands, as
// band number + 1 (0 when none; short windows of a mixed block start at 3).
struct BandMaxima {
    int shortBand[3];
    int longBand;
};
BandMaxima FindBandMaxima(const float *lines, const BandMap &map);

// Mid/side: left = mid + side, right = mid - side (the 1/sqrt 2 is in the gains).
void MidSideStereo(float *left, float *right);

// Intensity stereo of the bands above channel 1's coded spectrum, whose extent `maxima`
// gives (found before mid/side processing changed channel 1).
void IntensityStereo(float *left, float *right, const GranuleInfo &rightInfo,
                     const ScaleFactors &rightFactors, const BandMaxima &maxima, const Layer3Format &format);

// Number of sub-bands that hold non-zero lines, plus one for the alias butterflies to
// spill into (at most 32).
int ActiveSubbands(const float *lines);

// Alias reduction between the sub-bands below `subbands`.
void AliasReduction(float *lines, const GranuleInfo &g, int subbands);

// IMDCT, windowing and overlap of all 32 sub-bands into out[18][32].
void HybridSynthesis(float *lines, const GranuleInfo &g, int subbands, float *overlap, float (*out)[32]);

struct Layer3Output {
    int granules = 0;            // 1 or 2
    int channels = 0;            // channels carried: 1 or 2
    int faultyGranules = 0;      // granules output as silence because they could not be decoded
    float samples[2][2][18][32]; // [granule][channel][time slot][sub-band]
};

// Per-stream state: the overlap of both channels and the granule-0 scale factors that
// scfsi reuses. The reservoir is the input stream's (FrameBuffers::StartMainData).
struct Layer3State {
    float overlap[2][kGranuleLines] = {};
    ScaleFactors granule0Factors[2];
    float spectrum[2][kGranuleLines] = {};
    Layer3Output output; // the engine's frame decoder fills it, so no frame allocates
};

// The side information of a frame whose data (after the 4-byte header, CRC word first
// when announced) are `data`; false when the frame is too short for it or its side
// information cannot be decoded (a window switch with block type 0).
bool Layer3ReadSideInfo(const Layer3Format &format, const uint8_t *data, size_t dataLength, SideInfo &side);

// Decodes the granules of a frame from its main data (`mainData` at the frame's first
// main-data bit), or outputs them as silence when `mainData` is null (the bytes the frame
// reaches back to were never received). Always yields every granule.
void Layer3DecodeGranules(Layer3State &state, const Layer3Format &format, SideInfo &side, BitReader *mainData,
                          Layer3Output &out);

} // namespace q2
