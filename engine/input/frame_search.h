// SPDX-License-Identifier: MIT
// Finds the frame headers of an input stream: in sync, the header word where the last frame ended;
// otherwise a search byte by byte for a word that the frame after it confirms. Free-format frame
// lengths are measured from the distance between headers.
#pragma once

#include <cstdint>

#include "common/engine_context.h"
#include "input/file_reader.h"
#include "input/frame_header.h"

namespace q2 {

class StreamFile;

// What one read of a frame (or one search for its header) found.
enum class FrameRead {
    Frame,     // a frame: its header decoded (and, from the stream, its data read)
    Searching, // no frame this time: the call examined its share of the data; call again
    End,       // the data has ended
};

class FrameSearch {
public:
    FrameSearch(EngineContext &context, StreamFile &file);
    FrameSearch(const FrameSearch &) = delete;
    FrameSearch &operator=(const FrameSearch &) = delete;

    // Decodes the next frame header into `header` (HeaderChanged 0 when it is the word `header`
    // held and the last one decoded), the file just after the header word; `word` and `offset`
    // give it. `budget`: the bytes the call may still examine, used up by the search. Searching
    // when the budget ran out or a word in sync was no header (with resync off the next call
    // tries the following word).
    FrameRead NextHeader(FrameHeader &header, int64_t &budget, uint32_t &word, uint64_t &offset);

    // Bytes were skipped or the position moved: the next header is searched for, and the next
    // frame does not follow the one before.
    void BreakSequence();
    // The frame whose header NextHeader found directly follows the frame read before it.
    bool FollowsLastFrame() const { return !sequenceBroken_; }
    // The frame's data were read: the next one follows it unless bytes are skipped.
    void FrameDataRead() { sequenceBroken_ = false; }

    // For a seek that must be undone, and for a rewind.
    struct Sync {
        bool synced;
        bool sequenceBroken;
    };
    Sync SyncState() const { return {synced_, sequenceBroken_}; }
    void RestoreSync(Sync sync) { synced_ = sync.synced, sequenceBroken_ = sync.sequenceBroken; }
    // The position was moved to a frame boundary (`atFrame`) or to where a search goes on; the
    // sequence is broken either way.
    void MovedTo(bool atFrame) { synced_ = atFrame, sequenceBroken_ = true; }

    // The first header word accepted in the file and the last one decoded; 0 before them.
    uint32_t FirstHeaderWord() const { return firstHeaderWord_; }
    uint32_t LastHeaderWord() const { return lastHeaderWord_; }
    // File offset of the first accepted frame (an information frame included); -1 before it.
    int64_t FirstFrameOffset() const { return firstFrameOffset_; }
    // The unpadded frame length of a free-format stream, once measured; 0 before.
    int32_t FreeFormatSlots() const { return freeFormatSlots_; }

private:
    FrameRead Search(uint32_t &word, uint64_t &offset, int64_t &budget);
    bool ReadWord(uint32_t &word);
    bool Acceptable(uint32_t word, uint64_t offset);
    HeaderFault DecodeAt(uint32_t word, uint64_t offset, FrameHeader &header);
    int32_t CandidateLength(uint32_t word, uint64_t offset);
    bool MeasureFreeFormat(uint32_t word, uint64_t offset);

    EngineContext &context_;
    StreamFile &file_;
    FileReader &bytes_;          // the file's bytes
    bool synced_ = false;        // the position is at a frame boundary found by a verified search
    bool sequenceBroken_ = true; // bytes were skipped (or the position moved) since the last frame
    uint32_t firstHeaderWord_ = 0;
    uint32_t lastHeaderWord_ = 0;
    int64_t firstFrameOffset_ = -1;
    int32_t freeFormatSlots_ = 0;
    uint32_t freeFormatWord_ = 0; // header bits of the stream freeFormatSlots_ was measured for
};

} // namespace q2
