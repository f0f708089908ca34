// One file converted to WAV through the engine's exports.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace q2wav {

// A WAV file the engine wrote beyond the one asked for: the audio after a change of the
// stream's sampling rate, which the engine writes into "NAME (2).wav", "NAME (3).wav", ...
struct FurtherWavFile {
    std::string path;
    int64_t samples = 0;
    int32_t rate = 0;
    int32_t channels = 0;
};

struct ConversionResult {
    bool ok = false;
    std::string error;   // why it failed, with the engine's text
    int64_t samples = 0; // per channel, as written to the WAV file
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<FurtherWavFile> further; // in the order written
};

// Called a few times a second with the position and length in milliseconds; returning false
// abandons the conversion (the WAV file it started is removed).
using ProgressReport = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// Whether `path` is one of the names the engine gives the further files of `wav` after a rate
// change ("NAME (2).wav", "NAME (3).wav", ... in the same folder).
bool IsNumberedNameOf(const std::string &path, const std::string &wav);

// The engine's message for one of its error codes.
const char *EngineMessage(int32_t code);

// Converts `input` into `wav` (and, at a rate change, into numbered files beside it). The
// engine must be initialised. A failed conversion removes the WAV files it started.
// `othersTargets` are WAV files that other conversions of the same run may create meanwhile:
// a numbered name among them is never taken for one of this conversion's files.
ConversionResult ConvertFile(const std::string &input, const std::string &wav, const ProgressReport &progress,
                             const std::set<std::string> &othersTargets = {});

} // namespace q2wav
