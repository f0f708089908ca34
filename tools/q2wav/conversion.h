// One file converted to WAV through the engine's exports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace q2wav {

struct ConversionResult {
    bool ok = false;
    std::string error;   // why it failed, with the engine's text
    int64_t samples = 0; // per channel, as written to the WAV file
    int32_t rate = 0;
    int32_t channels = 0;
};

// Called a few times a second with the position and length in milliseconds; returning false
// abandons the conversion (the WAV file it started is removed).
using ProgressReport = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// The engine's message for one of its error codes.
const char *EngineMessage(int32_t code);

// Converts `input` into `wav`. The engine must be initialised. A failed conversion removes
// the WAV file it started.
ConversionResult ConvertFile(const std::string &input, const std::string &wav,
                             const ProgressReport &progress);

} // namespace q2wav
