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

// Writes the track files of a planned disc, and optionally one image, from sources that each know
// in advance where their frames belong. The constructor opens each file at its final size, and
// Place turns the plan into runs of byte offsets per source. Sources are then written through
// Source, or elsewhere and reported with Delivered; both set a flag in finished_. Finish wants
// every flag set, then syncs all files, commits them and adds the sheets.
constexpr uint64_t kFrameBytes = 4;

std::unique_ptr<ReplacingFile> SizedWav(const std::filesystem::path &path, uint64_t frames) {
    auto file = std::make_unique<ReplacingFile>(path);
    // The plan gives the length beforehand, so the header is final from the start, and a length
    // that no WAV file can hold throws here.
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
    for (const PlannedTrack &t : plan_.tracks)
        tracks_.push_back(SizedWav(folder_ / t.fileName, t.Frames()));
    if (options_.image) image_ = SizedWav(folder_ / kImageName, plan_.programFrames);
    // Value-initialised, so each flag starts false. They are atomic so that sources on different
    // threads can set them.
    finished_ = std::make_unique<std::atomic<bool>[]>(plan_.tracks.size());
    // Has to come last: Place keeps pointers to the opened files and asks for their identities.
    Place();
}

// Each source's frames, in the joined order of the plan: in the tracks that take them (with
// gapless joins a source can reach into the track before or after its own) and in the image.
void DiscFiles::Place() {
    const auto &tracks = plan_.tracks;
    uint64_t joined = 0;
    for (size_t source = 0; source < tracks.size(); ++source) {
        Placed placed;
        SourcePlacement &placement = placed.placement;
        placement.frames = tracks[source].sourceFrames;
        // The index in the placement's files of the t-th track file (tracks_.size(): the image).
        const auto fileIndex = [&](size_t t) {
            // Each file is listed once per source, and both lists grow together, so one index
            // means the same file in placed.files and placement.files.
            ReplacingFile *file = t < tracks_.size() ? tracks_[t].get() : image_.get();
            const auto found = std::find(placed.files.begin(), placed.files.end(), file);
            if (found != placed.files.end()) return size_t(found - placed.files.begin());
            placed.files.push_back(file);
            const auto [device, inode] = file->Identity();
            placement.files.push_back({file->Temporary().string(), device, inode});
            return placed.files.size() - 1;
        };
        const uint64_t end = joined + placement.frames;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const PlannedTrack &track = tracks[t];
            // The overlap of source and track in the joined stream. Take two sources of 1000
            // frames and tracks taking 1176 and 824: source 2 puts its first 176 frames in track 1
            // at byte 44 + 1000 * 4 = 4044, and the other 824 in track 2 at byte 44. Frames
            // outside a track's taken range get no run, so Source::Write never touches them.
            const uint64_t from = std::max(joined, track.sourceStart);
            const uint64_t to = std::min(end, track.sourceStart + track.takenFrames);
            if (from >= to) continue;
            const uint64_t inTrack = from - track.sourceStart;
            placement.runs.push_back(
                {fileIndex(t), kWavHeaderBytes + inTrack * kFrameBytes, from - joined, to - from});
            // The same frames again, placed by the track's position on the disc: discStart 2000
            // and inTrack 1000 give byte 44 + 3000 * 4 = 12044.
            if (image_)
                placement.runs.push_back({fileIndex(tracks_.size()),
                                          kWavHeaderBytes + (track.discStart + inTrack) * kFrameBytes,
                                          from - joined, to - from});
        }
        placements_.push_back(std::move(placed));
        joined = end;
    }
}

DiscFiles::~DiscFiles() = default;

DiscFiles::Source DiscFiles::SourceWriter(size_t index) {
    if (index >= plan_.tracks.size()) throw std::out_of_range("no such source");
    return Source(*this, index);
}

const SourcePlacement &DiscFiles::Placement(size_t index) const {
    if (index >= placements_.size()) throw std::out_of_range("no such source");
    return placements_[index].placement;
}

// Only sets the flag: unlike Source::Finish it compares no length, so the caller must have written
// all the frames of the placement first.
void DiscFiles::Delivered(size_t index) {
    if (index >= plan_.tracks.size()) throw std::out_of_range("no such source");
    finished_[index] = true;
}

DiscFiles::Source::Source(DiscFiles &files, size_t index)
    : files_(files), index_(index), placed_(files.placements_[index]) {}

void DiscFiles::Source::Write(const int16_t *stereo, size_t frames) {
    // Checked before anything is written, so a block that runs over is refused whole.
    if (position_ + frames > placed_.placement.frames)
        throw std::runtime_error("source " + std::to_string(index_ + 1) + " runs past its planned length");
    // One block may be split over several runs, and its frames go out twice when there is an
    // image. skip counts frames from the start of this block, hence two samples for each.
    ForEachPlacedPiece(placed_.placement, position_, frames,
                       [&](const PlacedRun &run, uint64_t offset, size_t skip, size_t n) {
                           placed_.files[run.file]->WriteShared(offset, stereo + 2 * skip, n * kFrameBytes);
                       });
    position_ += frames;
}

void DiscFiles::Source::Finish() {
    const uint64_t planned = placed_.placement.frames;
    // Too many frames were refused in Write, so a mismatch here means that the source ended early.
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
    std::vector<std::exception_ptr> failures(files.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < files.size(); ++i)
        threads.emplace_back([&, i] {
            // An exception that left the thread's function would end the program, so it is kept in
            // the slot of its file. Each thread writes only its own slot, which needs no lock.
            try {
                files[i]->Sync();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    // All threads are joined before anything is rethrown, because they refer to the local vectors.
    // Of several failures, the first in file order is thrown.
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> DiscFiles::Finish() {
    for (size_t i = 0; i < plan_.tracks.size(); ++i)
        if (!finished_[i]) throw std::logic_error("source " + std::to_string(i + 1) + " was not finished");
    // Every file is synced before the first one is committed, so an error that shows up in Sync is
    // thrown while no file has taken its name.
    SyncAll();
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
