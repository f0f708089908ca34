// SPDX-License-Identifier: MIT
// A planned disc written from the sources' CD audio joined in one stream, in the plan's order:
// DiscFiles for a caller that converts one source after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cdstage/disc_files.h"

namespace cdstage {

class DiscAssembler {
public:
    DiscAssembler(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options = {});

    // The sources' CD audio, joined (each source with as many frames as the plan says).
    void Write(const int16_t *stereo, size_t frames);

    // Checks that the audio had the planned length, puts every file in place and returns the
    // notes for the user. Throws on failure, and then no file has taken its name.
    std::vector<std::string> Finish();

private:
    DiscFiles files_;
    size_t source_ = 0;
    uint64_t written_ = 0; // frames of the current source
    std::optional<DiscFiles::Source> current_;
};

} // namespace cdstage
