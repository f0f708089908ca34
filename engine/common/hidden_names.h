// SPDX-License-Identifier: MIT
// Hidden names beside a file, for what is written before it is put in place (the engine's
// temporary WAV files, and the tools' own files made on the way to a target). Such a name adds
// to the target's, so a long target would give a name its folder cannot hold: the target's part
// is shortened to fit. Every maker of such names goes through here, so none passes the limit.
#pragma once

#include <cstddef>
#include <string>

namespace q2 {

// The longest file name the folder of `path` holds (its last component's folder; "." for a bare
// name), NAME_MAX when the system cannot say.
size_t LongestNameBeside(const std::string &path);

// "." + NAME + `suffix` in the folder of `path`, NAME being its last component, shortened from
// its end (never inside a UTF-8 character) so that the hidden name is at most `nameMax` bytes
// less `room`, which is kept free for what is added to it later (" (16)" before an extension).
std::string HiddenNameBeside(const std::string &path, const std::string &suffix, size_t nameMax,
                             size_t room = 0);

} // namespace q2
