// SPDX-License-Identifier: MIT
// Standard input and standard output as a run's input and output. The engine reads and writes
// named files only, so standard input is first held whole in a private scratch folder, and a WAV
// file meant for standard output is written there and then copied out: its RIFF header then
// carries the real sizes, which a stream written as it is decoded could not know.
#pragma once

#include <string>

namespace q2wav {

// What the run keeps in its scratch folder: standard input as read, the WAV file for standard
// output (and the engine's and the CD stage's hidden files on the way to it).
inline constexpr char kStandardInputName[] = "standard-input.mp3";
inline constexpr char kStandardOutputName[] = "standard-output.wav";

// A folder of the run's own under $TMPDIR (else /tmp), "q2wav.PID.XXXXXX", with everything in it
// removed at the end. A run killed outright cannot do that, so making one first removes the
// scratch folders of q2wav processes that no longer exist.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string &Path() const { return path_; }
    const std::string &Error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

// Reads standard input to its end into a new file at `path`; the error, or empty.
std::string SpoolStandardInput(const std::string &path);

// Copies the file to standard output; the error, or empty.
std::string CopyToStandardOutput(const std::string &path);

} // namespace q2wav
