// SPDX-License-Identifier: MIT
// What a file's frame headers say about its stream, found by reading the headers alone (the
// engine's own header scan, so the frames are those the engine decodes): where the audio starts
// and ends, the junk passed over, the places where the sync was lost, a last frame cut short, the
// sampling rate of each part, and the encoder's delay and padding. The engine's exports tell none
// of this, and the converter reports it beside what the engine wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q2wav {

struct EncoderTag {
    bool present = false;
    std::string encoder; // the tag's encoder string, e.g. "LAME3.100"
    int32_t delay = 0;   // samples the encoder put in front
    int32_t padding = 0; // samples the encoder put at the end
};

// A run of frames at one sampling rate.
struct RatePart {
    int32_t rate = 0;
    int64_t frames = 0;
    int64_t samples = 0; // per channel, every frame decoded whole
};

struct StreamScan {
    bool readable = false;
    int64_t frames = 0;        // audio frames, a cut last one included (an information frame is not)
    int64_t junkBefore = 0;    // bytes before the first frame that are neither a tag nor a wrapper
    int64_t junkInside = 0;    // bytes passed over to find the sync again
    int64_t junkAfter = 0;     // bytes after the last frame that are not a tag
    int32_t resyncs = 0;       // times the sync was lost and found again further on
    bool lastFrameCut = false; // the data ends inside the last frame
    int32_t cutBytesMissing = 0;
    int32_t lastFrameSamples = 0;
    bool informationFrame = false;
    EncoderTag tag;              // from the information frame, when it holds one
    std::vector<RatePart> parts; // a new part at each change of sampling rate
    int64_t fileBytes = 0;       // the file's size when it was scanned
    int64_t Samples() const;     // per channel, over all parts
};

StreamScan ScanStream(const std::string &path);

} // namespace q2wav
