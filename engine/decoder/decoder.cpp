// SPDX-License-Identifier: MIT
#include "decoder/decoder.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "decoder/layer12_tables.h"
#include "decoder/synthesis.h"
#include "input/frame_header.h"
#include "input/input_stream.h"

namespace q2 {

// The clamp keeps SubbandLimit() at 32, 16 or 8, whatever index comes in.
Decoder::Decoder(int32_t downsampleIndex, EngineContext &context, OutputSink *sink, InputStream &stream)
    : context(&context), sink(sink), stream(&stream), downsampleIndex(std::clamp(downsampleIndex, 0, 2)) {}

Decoder *Decoder::Create(int32_t downsampleIndex, EngineContext &context, OutputSink *sink,
                         InputStream &stream) {
    SharedLayer12Tables();
    Decoder *decoder = new (std::nothrow) Decoder(downsampleIndex, context, sink, stream);
    if (decoder == nullptr) return nullptr;
    // Attached after construction, since building this state takes the decoder itself; it must be
    // in place before StartFromFirstFrame dereferences it.
    decoder->layer3 = CreateLayer3State(*decoder);
    if (decoder->layer3 == nullptr) {
        delete decoder;
        return nullptr;
    }
    decoder->StartFromFirstFrame();
    return decoder;
}

Decoder::~Decoder() {
    DestroyLayer3State(layer3);
}

// Only the three pointers change, so the Layer III overlap carries on across a new sink. During a
// rate change this is called first with a null sink, before the old one is destroyed, so that no
// dangling pointer stays here.
void Decoder::Rebind(EngineContext &newContext, OutputSink *newSink, InputStream &newStream) {
    context = &newContext;
    sink = newSink;
    stream = &newStream;
}

void Decoder::StartFromFirstFrame() {
    ResetSynthesisState();
    ResetLayer3State(*layer3);
    for (std::atomic<float> &value : SubbandFloats)
        value.store(0.0f, std::memory_order_relaxed);
}

int32_t Decoder::DecodeFrame(const FrameHeader &header) {
    if (header.ErrorProtection != 0) stream->Buffers().Reader().Skip(16);
    switch (header.DecodingLayer) {
    case 1:
        return DecodeLayer1Frame(header);
    case 2:
        return DecodeLayer2Frame(header);
    case 3:
        return DecodeLayer3Frame(header);
    default:
        return 0; // no header of another layer is accepted
    }
}

int32_t Decoder::ReceivedBitsLeft(const BitReader &reader) const {
    const FrameBuffers &frame = stream->Buffers();
    // Bytes announced but not received are taken off as bits. With 1000 bits left in a 400-byte
    // frame of which 300 bytes came, 1000 - 8 * 100 = 200 remain; with 500 left the result is
    // -300.
    return reader.BitsLeft() - 8 * (frame.DataLength() - frame.ReceivedLength());
}

int32_t Decoder::OutputTimeSlot(const FrameHeader &header, float *channel0, float *channel1) {
    // Without the qualifier the name would find this member, which hides the free function.
    return q2::OutputTimeSlot(header, *context, sink, channel0, channel1);
}

int32_t Decoder::OutputSilence(const FrameHeader &header, int32_t slots) {
    const bool both = OutputsBothChannels(header);
    int32_t clipCount = 0;
    for (int32_t slot = 0; slot < slots; ++slot) {
        // Refilled every slot: the equalizer scales the samples in place.
        float silence[2][32] = {};
        // Clips are counted here too, since the tail of earlier frames still sounds through the
        // zero samples.
        clipCount += OutputTimeSlot(header, silence[0], both ? silence[1] : nullptr);
    }
    return clipCount;
}

bool Decoder::OutputsBothChannels(const FrameHeader &header) {
    return header.ChannelCount == 2 && header.ChannelSelect < 0;
}

int32_t Decoder::SelectedChannel(const FrameHeader &header) {
    // A mix of the two channels is not made for these layers: it outputs channel 0.
    if (header.ChannelCount == 1 || header.ChannelSelect == 3 || header.ChannelSelect < 0) return 0;
    // Reached only with two channels and a selection of zero or more other than 3: 1 gives channel
    // 1, while 0 or 2 gives channel 0. A one-channel frame returned 0 above, even with 1 selected.
    return header.ChannelSelect == 1 ? 1 : 0;
}

} // namespace q2
