// Writes a planned disc into a folder: the track files cut from the joined CD audio of the
// sources, with the plan's silence, optionally the single disc.wav image with its disc.cue,
// and disc.toc. No file takes its name before all of them are complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cdstage/cd_wav_writer.h"
#include "cdstage/cue_writer.h"
#include "cdstage/disc_plan.h"

namespace cdstage {

struct DiscOutputOptions {
    bool image = false; // disc.wav and disc.cue beside the track files
    CueOptions cue;
};

class DiscAssembler {
public:
    // The plan must be Ok (std::invalid_argument otherwise); the folder must exist.
    DiscAssembler(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options = {});
    ~DiscAssembler();

    // The sources' CD audio, joined in the plan's order (each source's frames as many as its
    // DiscTrackSource said).
    void Write(const int16_t *stereo, size_t frames);

    // Checks that the audio had the planned length, adds the last silence, puts every file in
    // place and returns the notes for the user (the plan's and the TOC's). Throws on failure.
    std::vector<std::string> Finish();

private:
    void CloseTrack();
    void OpenTrack(size_t index);

    DiscPlan plan_;
    std::filesystem::path folder_;
    DiscOutputOptions options_;
    std::vector<std::unique_ptr<CdWavWriter>> tracks_;
    std::unique_ptr<CdWavWriter> image_;
    size_t current_ = 0;
    uint64_t position_ = 0; // frames of the joined sources received
};

} // namespace cdstage
