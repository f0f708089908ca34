// SPDX-License-Identifier: MIT
#include "input/stream_file.h"

#include <cstring>

#include "common/engine_context.h"
#include "input/trailing_tags.h"

namespace q2 {

namespace {

constexpr int32_t StreamFault = 5;

uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace

StreamFile::StreamFile(const char *path) {
    if (!file_.Open(path)) {
        RecordError(StreamFault);
        return;
    }
    size_ = file_.Size();
    opened_ = true;
    audioEnd_ = size_;

    // The last 128 bytes hold an ID3 version 1 tag when they begin with "TAG". The block's last byte
    // is not read; TagBlock() sets it to 0.
    const uint64_t tagOffset = size_ >= 128 ? size_ - 128 : 0;
    if (file_.ReadAt(tagOffset, tag_, 127) < 127) {
        RecordError(StreamFault);
        audioEnd_ = 0; // nothing usable: every read fails
        file_.SetEnd(0);
        return;
    }
    tagPresent_ = tag_[0] == 'T' && tag_[1] == 'A' && tag_[2] == 'G';
    audioEnd_ = AudioEndBeforeTrailingTags(file_, 0, size_);
    SkipLeadingTags();
    readable_ = true;
}

void StreamFile::Close() {
    if (opened_) file_.Close();
    opened_ = false;
}

const uint8_t *StreamFile::TagBlock() {
    if (!tagPresent_) return nullptr;
    for (int offset : {32, 62, 92, 97, 126, 127})
        tag_[offset] = 0;
    return tag_;
}

// A RIFF wave wrapper is passed over to its data chunk; ID3 version 2 tags at the start are skipped
// whole (their size is in their 10-byte header), so no frame is looked for inside them.
void StreamFile::SkipLeadingTags() {
    uint8_t head[12];
    uint64_t at = 0;
    if (file_.ReadAt(0, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        uint64_t chunk = 12;
        for (int guard = 0; guard < 64 && chunk + 8 <= audioEnd_; ++guard) {
            uint8_t chunkHead[8];
            if (file_.ReadAt(chunk, chunkHead, 8) < 8) break;
            const uint32_t size = LittleEndian32(chunkHead + 4);
            if (std::memcmp(chunkHead, "data", 4) == 0) {
                at = chunk + 8;
                if (size > 0 && at + size < audioEnd_) audioEnd_ = at + size;
                break;
            }
            chunk += 8 + uint64_t(size) + (size & 1u);
        }
    }
    for (int guard = 0; guard < 8; ++guard) {
        uint8_t id3[10];
        if (file_.ReadAt(at, id3, 10) < 10 || std::memcmp(id3, "ID3", 3) != 0) break;
        if (id3[3] == 0xFF || id3[4] == 0xFF || ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80)) break;
        const uint64_t size =
            uint64_t(id3[6]) << 21 | uint64_t(id3[7]) << 14 | uint64_t(id3[8]) << 7 | id3[9];
        const bool footer = (id3[5] & 0x10) != 0;
        const uint64_t next = at + 10 + size + (footer ? 10 : 0);
        if (next > audioEnd_) break;
        at = next;
    }
    audioStart_ = at;
}

} // namespace q2
