// SPDX-License-Identifier: MIT
#include "cdstage/disc_assembler.h"

#include <algorithm>
#include <stdexcept>

namespace cdstage {

// Splits one joined audio stream back into the plan's sources and passes each to its own
// DiscFiles::Source. One source is open at a time, starting with the first; Write moves on when
// the planned frames are reached, and Finish closes the rest.
DiscAssembler::DiscAssembler(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options)
    : files_(std::move(plan), std::move(folder), options) {
    current_.emplace(files_.SourceWriter(0));
}

void DiscAssembler::Write(const int16_t *stereo, size_t frames) {
    const auto &tracks = files_.Plan().tracks;
    while (frames > 0) {
        // Tested only while frames remain, so a full source stays open until more audio or Finish
        // comes. Sources without frames are passed over here.
        if (written_ == tracks[source_].sourceFrames) {
            if (source_ + 1 == tracks.size())
                throw std::runtime_error("the audio runs past the planned disc");
            current_->Finish();
            current_.emplace(files_.SourceWriter(++source_));
            written_ = 0;
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(frames, tracks[source_].sourceFrames - written_));
        current_->Write(stereo, n);
        stereo += 2 * n;
        frames -= n;
        written_ += n;
    }
}

std::vector<std::string> DiscAssembler::Finish() {
    // The sources after the current one must have been empty.
    for (;;) {
        current_->Finish();
        if (source_ + 1 == files_.Plan().tracks.size()) break;
        current_.emplace(files_.SourceWriter(++source_));
    }
    return files_.Finish();
}

} // namespace cdstage
