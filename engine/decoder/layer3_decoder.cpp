// SPDX-License-Identifier: MIT
// The engine's Layer III frame decoder: the frame the input stream has just read, through
// the Layer III core, into PCM by 18 synthesis steps per granule.
#include <cstring>
#include <new>

#include "decoder/decoder.h"
#include "decoder/layer3.h"
#include "input/frame_header.h"
#include "input/input_stream.h"

namespace q2 {

Layer3State *CreateLayer3State(Decoder &) {
    GetLayer3Tables(); // built here, on the opening thread, not in the first frame
    return new (std::nothrow) Layer3State;
}

void DestroyLayer3State(Layer3State *state) {
    delete state;
}

void ResetLayer3State(Layer3State &state) {
    std::memset(state.overlap, 0, sizeof state.overlap);
}

namespace {

Layer3Format FormatOf(const FrameHeader &header) {
    Layer3Format format;
    format.lowSamplingRate = header.LowSamplingRate;
    format.rateRow =
        header.SamplingIndex >= 0 && header.SamplingIndex < kLayer3RateRows ? header.SamplingIndex : 0;
    format.mode = header.Mode;
    format.modeExtension = header.ModeExtension;
    format.errorProtection = header.ErrorProtection;
    format.channelSelect = header.ChannelSelect;
    return format;
}

} // namespace

int32_t Decoder::DecodeLayer3Frame(const FrameHeader &header) {
    Layer3State &state = *layer3;
    FrameBuffers &input = stream->Buffers();
    const Layer3Format format = FormatOf(header);

    // The side information is read from the frame's own bytes before StartMainData puts
    // the reservoir over them.
    SideInfo side;
    const bool sideValid = Layer3ReadSideInfo(
        format, input.Data(), static_cast<size_t>(input.DataLength() > 0 ? input.DataLength() : 0), side);
    // False when the bytes the frame reaches back to were never received in sequence.
    const bool reservoirHeld = input.StartMainData(side.mainDataBegin);
    // The frame's reader now stands at the first main-data bit and ends with the main data.
    BitReader mainData = input.Reader();

    Layer3Output &out = state.output;
    Layer3DecodeGranules(state, format, side, sideValid && reservoirHeld ? &mainData : nullptr, out);

    const int32_t limit = SubbandLimit();
    int32_t clipCount = 0;
    for (int gr = 0; gr < out.granules; ++gr) {
        for (int t = 0; t < 18; ++t) {
            float *channel0 = out.samples[gr][0][t];
            float *channel1 = out.channels == 2 ? out.samples[gr][1][t] : nullptr;
            for (int s = limit; s < 32; ++s) {
                channel0[s] = 0.0f;
                if (channel1) channel1[s] = 0.0f;
            }
            clipCount += OutputTimeSlot(header, channel0, channel1);
            // After the output step, which applies the equalizer in place.
            SubbandFloats[t].store(channel0[0], std::memory_order_relaxed);
        }
    }
    return clipCount;
}

} // namespace q2
