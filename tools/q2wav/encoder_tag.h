// Reads the encoder's delay and padding from the LAME tag of a file's first frame, so that the
// converter can say whether the engine's output was trimmed to the encoded samples.
#pragma once

#include <cstdint>
#include <string>

namespace q2wav {

struct EncoderTag {
    bool present = false;
    std::string encoder; // the tag's encoder string, e.g. "LAME3.100"
    int32_t delay = 0;   // samples the encoder put in front
    int32_t padding = 0; // samples the encoder put at the end
};

// A file without such a tag (or that cannot be read) gives a tag with present == false.
EncoderTag ReadEncoderTag(const std::string &path);

} // namespace q2wav
