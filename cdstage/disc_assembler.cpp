#include "cdstage/disc_assembler.h"

#include <algorithm>
#include <stdexcept>

#include "cdstage/toc_writer.h"

namespace cdstage {

DiscAssembler::DiscAssembler(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options)
    : plan_(std::move(plan)), folder_(std::move(folder)), options_(options) {
    if (!plan_.Ok() || plan_.tracks.empty())
        throw std::invalid_argument("a disc is written only from a checked plan");
    if (options_.image) image_ = std::make_unique<CdWavWriter>(folder_ / kImageName);
    OpenTrack(0);
}

DiscAssembler::~DiscAssembler() = default;

void DiscAssembler::OpenTrack(size_t index) {
    current_ = index;
    const PlannedTrack &t = plan_.tracks[index];
    tracks_.push_back(std::make_unique<CdWavWriter>(folder_ / t.fileName));
    if (image_) image_->WriteSilence(t.pregapFrames);
}

void DiscAssembler::CloseTrack() {
    const PlannedTrack &t = plan_.tracks[current_];
    tracks_.back()->WriteSilence(t.silenceFrames);
    if (image_) image_->WriteSilence(t.silenceFrames);
}

void DiscAssembler::Write(const int16_t *stereo, size_t frames) {
    while (frames > 0) {
        const PlannedTrack &t = plan_.tracks[current_];
        const uint64_t end = t.sourceStart + t.takenFrames;
        if (position_ == end) {
            if (current_ + 1 == plan_.tracks.size())
                throw std::runtime_error("the audio runs past the planned disc");
            CloseTrack();
            OpenTrack(current_ + 1);
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(frames, end - position_));
        tracks_.back()->Write(stereo, n);
        if (image_) image_->Write(stereo, n);
        stereo += 2 * n;
        frames -= n;
        position_ += n;
    }
}

std::vector<std::string> DiscAssembler::Finish() {
    if (position_ != plan_.SourceFrames())
        throw std::runtime_error("the audio has " + std::to_string(position_) + " frames, the plan " +
                                 std::to_string(plan_.SourceFrames()));
    // Tracks whose source was all taken by the track before (or was empty) are opened here.
    for (;;) {
        CloseTrack();
        if (current_ + 1 == plan_.tracks.size()) break;
        OpenTrack(current_ + 1);
    }
    for (auto &track : tracks_)
        track->Commit();
    if (image_) {
        image_->Commit();
        WriteCue(plan_, folder_, options_.cue);
    }
    std::vector<std::string> notes = plan_.notes;
    for (std::string &note : WriteToc(plan_, folder_))
        notes.push_back(std::move(note));
    return notes;
}

} // namespace cdstage
