// SPDX-License-Identifier: MIT
// The files a run reads, from the command line's arguments: a file as it is, a folder as the MPEG
// audio files in it (in natural order, and those of the folders below it when asked), "-" as
// standard input.
#pragma once

#include <string>
#include <vector>

namespace q2wav {

struct InputFile {
    std::string path;      // what is read
    std::string subfolder; // its folder under the folder argument it came from ("" or "a/b/")
    std::string shown;     // how messages name it ("-" for standard input)
};

// Whether the name ends in .mp3, .mp2, .mp1 or .mpa, in any case.
bool IsMpegAudioName(const std::string &name);

// "2 song" before "10 song": runs of digits compare by their value, letters without case; names
// that compare equal so keep the order of their bytes.
bool NaturalLess(const std::string &a, const std::string &b);

struct InputList {
    std::vector<InputFile> files;
    std::vector<std::string> errors; // a folder that could not be read, or held no MPEG audio file
};

// The arguments' files in order; a folder's below it too with `recursive` (a folder reached again
// through a link is read once).
InputList ListInputs(const std::vector<std::string> &arguments, bool recursive);

} // namespace q2wav
