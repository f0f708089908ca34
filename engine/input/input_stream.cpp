// SPDX-License-Identifier: MIT
#include "input/input_stream.h"

#include <cstring>

#include "input/vbr_tag.h"

namespace q2 {

InputStream::InputStream(EngineContext &context)
    : context_(context), file_(context.InputFilename), search_(context, file_), metrics_(file_, search_) {
    if (!file_.Readable()) return;
    searchFrom_ = metrics_.ScanHeaders();
    file_.Bytes().SetEnd(file_.AudioEnd());
    file_.Bytes().Seek(searchFrom_);
    metrics_.SetAudioFramesStart(searchFrom_);
}

InputStream::~InputStream() {
    CloseFile();
}

// Cheap test of the identifier bytes, so that ordinary frames are not copied for the full parse.
bool InputStream::MayBeInformationFrame(const FrameHeader &header) const {
    const int32_t xing = XingTagOffset(header) - 4;
    auto holds = [&](int32_t at, const char *id) {
        return at + 4 <= buffers_.DataLength() && std::memcmp(buffers_.Data() + at, id, 4) == 0;
    };
    return holds(xing, "Xing") || holds(xing, "Info") || holds(xing + 2, "Xing") || holds(xing + 2, "Info") ||
           holds(32, "VBRI");
}

bool InputStream::Redeliver() {
    if (search_.FirstHeaderWord() == 0) return false;
    buffers_.Redeliver();
    return true;
}

FrameRead InputStream::ReadFrame(FrameHeader &header) {
    lastHeader_ = &header;
    if (context_.FrameRepeat != 0) {
        const uint32_t taken = repeatCounter_;
        if (taken != 0) {
            repeatCounter_ = taken - 1;
            if (Redeliver()) return FrameRead::Frame;
        } else {
            repeatCounter_ = context_.FrameRepeat > 0 ? uint32_t(context_.FrameRepeat - 1) : 0;
        }
    }
    if (!file_.Opened()) return FrameRead::End;

    // Information frames passed over count against the bound too.
    int64_t budget = SearchLimit;
    for (;;) {
        const bool firstFrame = search_.FirstHeaderWord() == 0;
        uint32_t word = 0;
        uint64_t offset = 0;
        const FrameRead found = search_.NextHeader(header, budget, word, offset);
        if (found != FrameRead::Frame) return found;
        const FrameRead result = buffers_.Read(file_.Bytes(), header, offset, search_.FollowsLastFrame(),
                                               context_.FrameRepeat != 0);
        if (result != FrameRead::Frame) return result;
        search_.FrameDataRead();
        metrics_.Observe(header);

        if (header.Layer == 3 && MayBeInformationFrame(header)) {
            // An information frame holds no audio. Only the first one describes the stream; another
            // one further on (files joined together) makes its counts useless for this stream.
            const bool first = int64_t(offset) == search_.FirstFrameOffset();
            if (first && metrics_.HasVbrTag()) {
                budget -= header.FrameLength;
                continue;
            }
            static thread_local uint8_t frame[4 + MaxFrameDataLength];
            frame[0] = uint8_t(word >> 24);
            frame[1] = uint8_t(word >> 16);
            frame[2] = uint8_t(word >> 8);
            frame[3] = uint8_t(word);
            std::memcpy(frame + 4, buffers_.Data(), size_t(buffers_.DataLength()));
            VbrTag tag = ParseVbrTag(header, frame, header.FrameLength);
            if (tag.Present()) {
                if (first)
                    metrics_.KeepInformationFrame(std::move(tag), offset + uint64_t(header.FrameLength));
                else
                    metrics_.DistrustCounts();
                buffers_.LendNoMainData();
                budget -= header.FrameLength;
                continue;
            }
        }
        if (firstFrame) metrics_.SetAudioFramesStart(offset);
        // Compared with the frame delivered before, so that a format change carried by a skipped
        // information frame still reaches the caller.
        header.HeaderChanged = word != deliveredWord_ ? 1 : 0;
        deliveredWord_ = word;
        return FrameRead::Frame;
    }
}

bool InputStream::SeekMs(int32_t ms) {
    uint32_t frame = 0;
    if (!file_.Opened() || !lastHeader_ || !metrics_.FrameAt(ms, frame)) return false;
    // A seek that finds no frame within its bound (gigabytes of junk where the estimate put
    // frames) changes nothing: the stream goes on from where it was.
    FileReader &bytes = file_.Bytes();
    const uint64_t keptPosition = bytes.Position();
    const FrameSearch::Sync keptSync = search_.SyncState();
    const uint32_t keptCounter = context_.FrameCounter.load(std::memory_order_relaxed);
    const uint32_t keptRepeat = repeatCounter_;
    bytes.Seek(metrics_.SeekOffsetForFrame(frame));
    search_.BreakSequence();
    repeatCounter_ = 0;
    context_.FrameCounter.store(frame, std::memory_order_relaxed);
    FrameRead result = FrameRead::Searching;
    for (int32_t call = 0; call < SeekSearchCalls && result == FrameRead::Searching; ++call)
        result = ReadFrame(*lastHeader_);
    if (result == FrameRead::Searching) {
        bytes.Seek(keptPosition);
        search_.RestoreSync(keptSync);
        repeatCounter_ = keptRepeat;
        context_.FrameCounter.store(keptCounter, std::memory_order_relaxed);
        return false;
    }
    context_.FrameCounter.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void InputStream::Rewind() {
    if (file_.Opened()) {
        FileReader &bytes = file_.Bytes();
        const int64_t first = search_.FirstFrameOffset();
        if (first >= 0) {
            bytes.Seek(uint64_t(first));
            search_.MovedTo(true);
        } else {
            bytes.Seek(searchFrom_ > bytes.Position() ? searchFrom_ : bytes.Position());
            search_.MovedTo(false);
        }
    } else {
        search_.BreakSequence();
    }
    repeatCounter_ = 0;
    context_.FrameCounter.store(0, std::memory_order_relaxed);
}

} // namespace q2
