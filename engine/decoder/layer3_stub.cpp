// Stand-in for the Layer III decoder until it exists: every Layer III frame plays as silence
// of its full length, so timing stays right.
#include <new>

#include "decoder/decoder.h"
#include "input/frame_header.h"

namespace q2 {

struct Layer3State {};

Layer3State *CreateLayer3State(Decoder &) {
    return new (std::nothrow) Layer3State;
}

void DestroyLayer3State(Layer3State *state) {
    delete state;
}

int32_t Decoder::DecodeLayer3Frame(const FrameHeader &header) {
    return OutputSilence(header, header.LowSamplingRate ? 18 : 36);
}

} // namespace q2
