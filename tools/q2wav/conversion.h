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

#include "cdstage/wav_check.h"
#include "output_names.h"
#include "stream_scan.h"

namespace q2wav {

// A WAV file written, with its facts read back.
using OutputFile = cdstage::WavFile;

struct ConversionResult {
    enum class Outcome { Converted, Failed, Interrupted };
    Outcome outcome = Outcome::Failed;
    std::string error;               // why it failed, with the engine's text
    std::vector<OutputFile> outputs; // the WAV file, then the numbered ones, as written
    StreamScan scan;
    bool inputShrank = false; // the input was shorter after the conversion than when it was scanned
};

// Whether `input` is shorter now than when `scan` was made: a file cut short while it was read
// ends early, as if its stream ended there, which only this tells.
bool InputShrank(const std::string &input, const StreamScan &scan);

struct ConversionRequest {
    std::string input;
    std::string wav;
    bool force = false;      // replace files that have the names this conversion writes
    bool singleFile = false; // a change of sampling rate fails the conversion: no numbered files
    // Whether a name is taken by the run already (another conversion's WAV file, or an input
    // file): a numbered name among them is never written.
    std::function<bool(const std::string &path)> taken;
};

// Called a few times a second with the position and length in milliseconds; returning false
// abandons the conversion.
using ProgressReport = std::function<bool(int32_t positionMs, int32_t lengthMs)>;

// The engine's message for one of its error codes.
const char *EngineMessage(int32_t code);

// The names of one conversion (the WAV file, then "NAME (2).wav" ...) and what had them before.
class PartNames {
public:
    explicit PartNames(const std::string &wav);
    const std::string &Name(size_t index) const { return names_[index]; }
    size_t Count() const { return names_.size(); }
    // Whether the name holds another file than before: one was put there.
    bool Changed(size_t index) const;
    // Removes what this conversion put under names that had nothing before, keeping whole WAV
    // files unless `everything`. Files that were there before are never removed.
    void RemoveMade(bool everything) const;

private:
    std::vector<std::string> names_;
    std::vector<FileIdentity> before_;
};

// The files made, for a failed conversion that kept some of them whole (the parts finished
// before a later one failed).
std::vector<OutputFile> WholeOutputs(const PartNames &names);

// Why the parts after changes of sampling rate cannot have their numbered names (taken by the
// run, or existing without --force); empty when they can.
std::string NumberedNamesRefusal(const ConversionRequest &request, const StreamScan &scan);

// Converts the input (the engine must be initialised). After an abandoned conversion the engine
// is left as it is, still holding the stream: the caller ends the process without finishing it.
ConversionResult ConvertFile(const ConversionRequest &request, const ProgressReport &progress);

} // namespace q2wav
