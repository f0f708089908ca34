// SPDX-License-Identifier: MIT
// Where one source's CD audio lies in a planned disc's files, so that a process other than the
// one that made them can write it there: the source's frames, in runs, each at a byte offset of
// a track file or of the image. The track files and the image are made at their final size
// first (DiscFiles), so every frame has its place before any is converted; the source is then
// written straight into those places, once, and nothing is copied afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cdstage {

struct PlacedRun {
    size_t file = 0;     // index into SourcePlacement::files
    uint64_t offset = 0; // byte offset in the file of the run's first frame
    uint64_t first = 0;  // the run's first frame, counted from the source's start
    uint64_t frames = 0;
};

// A file the runs lie in: its name, and the device and inode numbers of the file its maker made
// there, so that a writer in another process writes that very file and no other put at its name
// since (a hard link to a file of the user's is a regular file too).
struct PlacedFile {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
};

struct SourcePlacement {
    uint64_t frames = 0;           // the source's frames, as planned
    std::vector<PlacedFile> files; // the files the runs lie in
    std::vector<PlacedRun> runs;   // every frame lies in one run per copy (a track, the image)
};

// Calls `put` for each piece of the source's frames [at, at + frames) that a run holds: the run,
// the byte offset of the piece in the run's file, how many frames into the block it begins and
// how many it has.
using PlacedPiece = std::function<void(const PlacedRun &run, uint64_t offset, size_t skip, size_t frames)>;
void ForEachPlacedPiece(const SourcePlacement &placement, uint64_t at, size_t frames, const PlacedPiece &put);

// Writes one source's CD audio into its places, in order, from any process: each file is
// opened for writing as it is (never made, never truncated, never through a link), and must be
// the very file its maker made, a regular file already long enough for its runs. Refuses audio past the
// planned length (Write throws) and a source that ends short of it (Finish throws), so a source that gives
// another length than its first pass counted never yields a disc.
class PlacedSourceWriter {
public:
    explicit PlacedSourceWriter(SourcePlacement placement); // throws std::runtime_error
    ~PlacedSourceWriter();
    PlacedSourceWriter(const PlacedSourceWriter &) = delete;
    PlacedSourceWriter &operator=(const PlacedSourceWriter &) = delete;

    void Write(const int16_t *stereo, size_t frames);
    // Checks that the planned frames all came and writes the last of them; the files are left to
    // their maker to sync.
    void Finish();
    uint64_t Written() const { return written_; }

private:
    void CloseAll();
    void Flush();

    SourcePlacement placement_;
    std::vector<int> fds_;
    std::vector<int16_t> buffer_; // frames not yet written
    uint64_t written_ = 0;        // frames received
    uint64_t flushed_ = 0;        // frames written
};

} // namespace cdstage
