// SPDX-License-Identifier: MIT
// The files of a planned disc, written from the sources in any order and from several threads:
// every file is made at its final size (headers, silence and gaps are there from the start),
// and each source's CD audio goes straight to its places in the track files and the image,
// which the plan fixes. So the sources can be converted side by side, each into its own
// DiscFiles::Source, or in other processes through its Placement, and nothing takes its name
// before Finish. The files lie in the disc's folder under the CD stage's temporary names, which
// bear this process's id: what a process killed outright left is told by them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cdstage/cue_writer.h"
#include "cdstage/disc_plan.h"
#include "cdstage/replacing_file.h"
#include "cdstage/source_placement.h"

namespace cdstage {

struct DiscOutputOptions {
    bool image = false; // disc.wav and disc.cue beside the track files
    CueOptions cue;
};

class DiscFiles {
public:
    // The plan must be Ok (std::invalid_argument otherwise); the folder must exist. A full disk
    // is found here, as the files take their full size.
    DiscFiles(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options = {});
    ~DiscFiles();
    DiscFiles(const DiscFiles &) = delete;
    DiscFiles &operator=(const DiscFiles &) = delete;

    // The placement of a source with the files its runs lie in.
    struct Placed {
        SourcePlacement placement;
        std::vector<ReplacingFile *> files; // by the index of placement.files
    };

    // Receives one source's CD audio, in order. Sources may be written at the same time from
    // different threads; one source from one thread.
    class Source {
    public:
        void Write(const int16_t *stereo, size_t frames);
        // Throws when the source had more or fewer frames than planned.
        void Finish();

    private:
        friend class DiscFiles;
        Source(DiscFiles &files, size_t index);
        DiscFiles &files_;
        size_t index_;
        const Placed &placed_;
        uint64_t position_ = 0; // frames of this source written
    };
    Source SourceWriter(size_t index);

    // Where the index-th source's CD audio goes, for a writer in another process
    // (PlacedSourceWriter); Delivered then says that it wrote the whole source there.
    const SourcePlacement &Placement(size_t index) const;
    void Delivered(size_t index);

    // Checks that every source was finished, puts all files in place (disc.cue with the image)
    // and writes disc.toc; returns the notes for the user (the plan's and the TOC's).
    std::vector<std::string> Finish();

    const DiscPlan &Plan() const { return plan_; }

private:
    void SyncAll();
    void Place();

    DiscPlan plan_;
    std::filesystem::path folder_;
    DiscOutputOptions options_;
    std::vector<std::unique_ptr<ReplacingFile>> tracks_;
    std::unique_ptr<ReplacingFile> image_;
    std::vector<Placed> placements_; // by source
    std::unique_ptr<std::atomic<bool>[]> finished_;
};

} // namespace cdstage
