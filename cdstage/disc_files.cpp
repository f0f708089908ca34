// SPDX-License-Identifier: MIT
#include "cdstage/disc_files.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

#include "cdstage/cd_wav_writer.h"
#include "cdstage/toc_writer.h"

namespace cdstage {

namespace {

// Writes a planned disc as one WAV file per track and, if asked, one image with its CUE sheet. The
// constructor creates the files at their full size, so that each Source can write its frames
// straight to their final offsets, whatever the order of the sources. A source's audio may fall
// into more than one track file. Every Source must be finished before DiscFiles::Finish, which
// syncs the files, commits them and then writes the sheets.
constexpr uint64_t kFrameBytes = 4;

// Writes the final header at once, since the plan already gives the length, and reserves room for
// all the audio. Frames that no source writes, such as the gaps in the image, stay as Reserve left
// them.
std::unique_ptr<ReplacingFile> SizedWav(const std::filesystem::path &path, uint64_t frames) {
    auto file = std::make_unique<ReplacingFile>(path);
    const auto header = CdWavHeader(frames);
    file->Write(header.data(), header.size());
    file->Reserve(kWavHeaderBytes + frames * kFrameBytes);
    return file;
}

} // namespace

DiscFiles::DiscFiles(DiscPlan plan, std::filesystem::path folder, DiscOutputOptions options)
    : plan_(std::move(plan)), folder_(std::move(folder)), options_(options) {
    if (!plan_.Ok() || plan_.tracks.empty())
        throw std::invalid_argument("a disc is written only from a checked plan");
    // tracks_ keeps the order of the plan, so one index serves both.
    for (const PlannedTrack &t : plan_.tracks)
        tracks_.push_back(SizedWav(folder_ / t.fileName, t.Frames()));
    if (options_.image) image_ = SizedWav(folder_ / kImageName, plan_.programFrames);
    // The flags start as false. Being atomic, they can be set by sources that finish on different
    // threads.
    finished_ = std::make_unique<std::atomic<bool>[]>(plan_.tracks.size());
}

DiscFiles::~DiscFiles() = default;

DiscFiles::Source DiscFiles::SourceWriter(size_t index) {
    if (index >= plan_.tracks.size()) throw std::out_of_range("no such source");
    return Source(*this, index);
}

DiscFiles::Source::Source(DiscFiles &files, size_t index) : files_(files), index_(index) {
    const auto &tracks = files.plan_.tracks;
    // The source's start in the joined audio, which is the sum of the planned lengths before it.
    joined_ = 0;
    for (size_t i = 0; i < index; ++i)
        joined_ += tracks[i].sourceFrames;
    // The track that holds the source's first frame: with gapless joins it can be the track
    // before; a source without frames has none, and Write then never looks.
    while (track_ + 1 < tracks.size() && tracks[track_].sourceStart + tracks[track_].takenFrames <= joined_)
        ++track_;
}

// Checks the length before writing, then splits the block wherever a track ends.
void DiscFiles::Source::Write(const int16_t *stereo, size_t frames) {
    const auto &tracks = files_.plan_.tracks;
    if (position_ + frames > tracks[index_].sourceFrames)
        throw std::runtime_error("source " + std::to_string(index_ + 1) + " runs past its planned length");
    while (frames > 0) {
        const uint64_t at = joined_ + position_;
        // Tracks that take no frames are stepped over as well. The loop has no bound of its own:
        // it relies on the plan placing each source frame in some track.
        while (tracks[track_].sourceStart + tracks[track_].takenFrames <= at)
            ++track_;
        const PlannedTrack &t = tracks[track_];
        const size_t n = size_t(std::min<uint64_t>(frames, t.sourceStart + t.takenFrames - at));
        // If the second track starts at joined frame 588, joined frame 700 is its frame 112 and
        // goes to byte 44 + 112 * 4 = 492 of its file.
        const uint64_t inTrack = at - t.sourceStart;
        files_.tracks_[track_]->WriteShared(kWavHeaderBytes + inTrack * kFrameBytes, stereo, n * kFrameBytes);
        if (files_.image_)
            files_.image_->WriteShared(kWavHeaderBytes + (t.discStart + inTrack) * kFrameBytes, stereo,
                                       n * kFrameBytes);
        stereo += 2 * n;
        frames -= n;
        position_ += n;
    }
}

void DiscFiles::Source::Finish() {
    const uint64_t planned = files_.plan_.tracks[index_].sourceFrames;
    if (position_ != planned)
        throw std::runtime_error("source " + std::to_string(index_ + 1) + " has " +
                                 std::to_string(position_) + " frames, the plan " + std::to_string(planned));
    files_.finished_[index_] = true;
}

// One sync after another waits for each file's data in turn; side by side the disk takes them
// together (20 tracks of a 70-minute disc: 1.3 s one by one).
void DiscFiles::SyncAll() {
    std::vector<ReplacingFile *> files;
    for (auto &track : tracks_)
        files.push_back(track.get());
    if (image_) files.push_back(image_.get());
    // Each thread writes only its own slot, so no lock is needed.
    std::vector<std::exception_ptr> failures(files.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < files.size(); ++i)
        threads.emplace_back([&, i] {
            // An exception that left the thread function would end the program, so it is kept and
            // rethrown by the caller.
            try {
                files[i]->Sync();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    // Reached after all threads have been joined; the first failure in file order is the one
    // reported.
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> DiscFiles::Finish() {
    for (size_t i = 0; i < plan_.tracks.size(); ++i)
        if (!finished_[i]) throw std::logic_error("source " + std::to_string(i + 1) + " was not finished");
    // All data is synced before the first Commit, so a failed sync leaves every target name
    // untouched.
    SyncAll();
    for (auto &track : tracks_)
        track->Commit();
    if (image_) {
        image_->Commit();
        // The sheet names the image, so it is written once the image is in place.
        WriteCue(plan_, folder_, options_.cue);
    }
    std::vector<std::string> notes = plan_.notes;
    for (std::string &note : WriteToc(plan_, folder_))
        notes.push_back(std::move(note));
    return notes;
}

} // namespace cdstage
