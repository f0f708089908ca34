// SPDX-License-Identifier: MIT
// The decoder of one open stream: turns the frame the input stream has just read into PCM in
// the engine's PCM block, by the frame decoder of the header's layer. It owns none of the
// objects it works with: the playback thread re-binds it when it re-creates the sink.
#pragma once

#include <cstdint>

#include "common/engine_context.h"

namespace q2 {

struct FrameHeader;
class BitReader;
class InputStream;
class OutputSink;

// Per-stream state of the Layer III decoder (its coefficient maps and other tables); defined
// and built by the Layer III code.
struct Layer3State;
class Decoder;
// Null when memory runs out.
Layer3State *CreateLayer3State(Decoder &decoder);
void DestroyLayer3State(Layer3State *state);
// The overlap emptied, as at the start of a stream (the reservoir is the input stream's).
void ResetLayer3State(Layer3State &state);

class Decoder {
public:
    // Null when memory runs out; nothing else can fail. `sink` may be null until playback starts.
    static Decoder *Create(int32_t downsampleIndex, EngineContext &context, OutputSink *sink,
                           InputStream &stream);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // After the playback thread has re-created the sink.
    void Rebind(EngineContext &newContext, OutputSink *newSink, InputStream &newStream);

    // Back to the state in which a stream's first frame is decoded: the synthesis rings and
    // phases, the Layer III overlap, and the sub-band snapshot, so that a stream
    // decodes alike whatever was decoded before it. Done when a decoder is made (at every open)
    // and whenever playback starts again from the first frame; a seek keeps the state, since
    // the frames it reaches follow on from what was playing.
    void StartFromFirstFrame();

    // The frame the stream has just read, by the decoder of its layer (the CRC word, when the
    // header announces one, is passed over unchecked); returns how many samples had to be clipped.
    int32_t DecodeFrame(const FrameHeader &header);

    // Each expects the bit reader just after the header (and its CRC word), writes the frame's
    // PCM through the synthesis and returns how many samples had to be clipped.
    int32_t DecodeLayer1Frame(const FrameHeader &header);
    int32_t DecodeLayer2Frame(const FrameHeader &header);
    int32_t DecodeLayer3Frame(const FrameHeader &header);

    // Output step for one time slot (shared by the frame decoders of every layer).
    // `channel1` null: only `channel0` is output, through the header's MonoEntry.
    int32_t OutputTimeSlot(const FrameHeader &header, float *channel0, float *channel1);
    // `slots` time slots of zero sub-band samples, so that a frame that cannot be decoded still
    // yields its samples (the ring's tail of the frames before fades out in them).
    int32_t OutputSilence(const FrameHeader &header, int32_t slots);
    // Both channels of a frame are output (ChannelSelect -1 on a two-channel stream); otherwise
    // the one channel SelectedChannel names.
    static bool OutputsBothChannels(const FrameHeader &header);
    static int32_t SelectedChannel(const FrameHeader &header);

    // Bits between `reader` (over the current frame) and the end of the bytes of the frame that
    // were really read: fewer than the frame holds when the data ended inside it, negative when
    // the reader is already past them.
    int32_t ReceivedBitsLeft(const BitReader &reader) const;

    // Sub-bands at and above this limit are left zero: 32 >> DownsampleIndex.
    int32_t SubbandLimit() const { return 32 >> downsampleIndex; }

    EngineContext *context;
    OutputSink *sink;
    InputStream *stream;
    const int32_t downsampleIndex; // as in force when the decoder was built
    Layer3State *layer3 = nullptr;

private:
    Decoder(int32_t downsampleIndex, EngineContext &context, OutputSink *sink, InputStream &stream);
};

} // namespace q2
