// SPDX-License-Identifier: MIT
// The two frame buffers of an input stream, the bit reader over the current one, and the Layer III
// reservoir beside it: room in front of each frame's data for the main data that earlier frames
// carried, so that a frame's main data lie contiguous before the reader.
#pragma once

#include <cstdint>

#include "input/bit_reader.h"
#include "input/frame_header.h"

namespace q2 {

class FileReader;
enum class FrameRead;

class FrameBuffers {
public:
    // Bytes of room in front of each frame data area for main data that earlier frames carried.
    static constexpr int32_t ReservoirRoom = 512;
    // Zero bytes kept after the current frame's data.
    static constexpr int32_t GuardBytes = 4;
    static constexpr int32_t FrameBufferBytes = ReservoirRoom + MaxFrameDataLength + GuardBytes;

    FrameBuffers();
    FrameBuffers(const FrameBuffers &) = delete;
    FrameBuffers &operator=(const FrameBuffers &) = delete;

    // Reads the data of the frame whose header was decoded into `header` (the header word at file
    // offset `offset`, the file just after it) into the other buffer, which becomes the current one,
    // the reader at its first byte. `inSequence`: the frame directly follows the previous one in the
    // file. `keepSideInfo`: the side information is kept for Redeliver. End, changing nothing, when
    // no byte of the data could be read; a frame cut short by the end of the data counts as read.
    FrameRead Read(FileReader &file, const FrameHeader &header, uint64_t offset, bool inSequence,
                   bool keepSideInfo);
    // The current frame once more: the reader at its first byte, its side information as read.
    void Redeliver();

    // Over the current frame's data; its range starts at the current buffer's reservoir room and
    // ends with the frame's data (its main data for Layer III).
    BitReader &Reader() { return reader_; }
    const BitReader &Reader() const { return reader_; }

    // Layer III: places the reader mainDataBegin bytes before the end of the side information, with the
    // last mainDataBegin bytes of main data of the frames before copied there, so that the main data
    // are contiguous. Returns false when those bytes were not really received in sequence (after an
    // open, a seek, a rewind, lost sync or a frame of another layer): the frame should be output as
    // silence. The copy never leaves the buffers (values above ReservoirRoom are limited to it).
    bool StartMainData(int32_t mainDataBegin);
    // The current frame lends no main data to the next one (an information frame).
    void LendNoMainData() { validMainData_[current_] = 0; }

    const uint8_t *Data() const { return data_; }             // the current frame's data (after its header)
    const uint8_t *PreviousData() const { return previous_; } // the previous frame's data
    int32_t DataLength() const { return dataLength_; }
    // Bytes of the current frame's data really read: fewer than DataLength() when the data ended
    // inside the frame (the rest of the frame buffer is zero).
    int32_t ReceivedLength() const { return receivedLength_; }
    int32_t PreviousDataLength() const { return previousLength_; }
    int32_t SideInfoLength() const { return sideInfoLength_; } // Layer III, CRC included; else 0
    int64_t Offset() const { return offset_; } // file offset of the current frame's header; -1 before one

private:
    alignas(16) uint8_t buffers_[2][FrameBufferBytes] = {};
    int32_t current_ = 0;
    uint8_t *data_ = nullptr;
    uint8_t *previous_ = nullptr;
    int32_t dataLength_ = 0;
    int32_t receivedLength_ = 0;
    int32_t previousLength_ = 0;
    int32_t sideInfoLength_ = 0;
    int64_t offset_ = -1;
    BitReader reader_;
    // Main data bytes that lie contiguous in each buffer, ending at its data end, really received
    // in sequence (what a following frame may reach back to).
    int32_t validMainData_[2] = {0, 0};
    bool inSequence_ = false; // the current frame directly follows the previous one in the file
    uint8_t savedSideInfo_[40] = {};
};

} // namespace q2
