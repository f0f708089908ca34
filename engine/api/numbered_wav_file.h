// Names of the further WAV files of one conversion. A WAV file holds one sampling rate, so when
// the stream's rate changes the audio goes on in a new file beside the first: "song.wav", then
// "song (2).wav", "song (3).wav" and so on.
#pragma once

#include <string>

namespace q2 {

// `name` with " (number)" before its extension (the last dot of the file name itself, not of a
// folder; a name without one gets it at the end).
std::string NumberedWavName(const std::string &name, int number);

// Creates the first numbered file beside `name` that does not exist yet (from " (2)" on), empty
// and exclusively, so that no existing file is ever replaced, and gives its name in `created`.
// False when none can be created (error 1 is not recorded here).
bool CreateNextNumberedWavFile(const std::string &name, std::string &created);

} // namespace q2
