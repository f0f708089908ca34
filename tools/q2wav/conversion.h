// SPDX-License-Identifier: MIT
// One file converted to WAV through the engine's exports, in a worker process of its own.
//
// The engine writes each WAV file to a temporary file beside it and puts it in place by a rename
// once it is finished, so the file of the target name is replaced only by a whole WAV file. A
// conversion abandoned here (interrupted, or failed) is never finished through the engine: its
// temporary files are removed and whatever had the target names stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream_scan.h"
#include "wav_check.h"

namespace q2wav {

struct OutputFile {
    std::string path;
    WavCheck wav;
};

struct ConversionResult {
    enum class Outcome { Converted, Failed, Interrupted };
    Outcome outcome = Outcome::Failed;
    std::string error;               // why it failed, with the engine's text
    std::vector<OutputFile> outputs; // the WAV file, then the numbered ones, as written
    StreamScan scan;
};

struct ConversionRequest {
    std::string input;
    std::string wav;
    bool force = false; // replace files that have the names this conversion writes
    // Whether a name is taken by the run already (another conversion's WAV file, or an input
    // file): a numbered name among them is never written.
    std::function<bool(const std::string &path)> taken;
};

// Called a few times a second with the position and length in milliseconds; returning false
// abandons the conversion.
using ProgressReport = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// The engine's message for one of its error codes.
const char *EngineMessage(int32_t code);

// Converts the input (the engine must be initialised). After an abandoned conversion the engine
// is left as it is, still holding the stream: the caller ends the process without finishing it.
ConversionResult ConvertFile(const ConversionRequest &request, const ProgressReport &progress);

} // namespace q2wav
