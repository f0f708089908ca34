// SPDX-License-Identifier: MIT
#include "input/frame_buffers.h"

#include <cstring>

#include "input/file_reader.h"
#include "input/frame_search.h"

namespace q2 {

// Keeps the current and the previous frame in two buffers that swap roles at each Read, each with
// ReservoirRoom bytes free before the frame. StartMainData, called after Read, copies the previous
// frame's tail in front of the new main data, so reader_ crosses the join as one run of bytes.
// That copy can overwrite the side information, which Redeliver restores from the copy Read saved.
FrameBuffers::FrameBuffers() {
    data_ = buffers_[0] + ReservoirRoom;
    previous_ = buffers_[1] + ReservoirRoom;
    reader_ = BitReader(buffers_[0], ReservoirRoom, ReservoirRoom * 8);
}

FrameRead FrameBuffers::Read(FileReader &file, const FrameHeader &header, uint64_t offset, bool inSequence,
                             bool keepSideInfo) {
    const int32_t next = 1 - current_;
    uint8_t *data = buffers_[next] + ReservoirRoom;
    const int32_t length = header.DataLength;
    const int32_t got = file.Read(data, length);
    // Returns before anything is swapped, so the current frame stays in place at the end of the
    // data.
    if (got <= 0 && length > 0) return FrameRead::End;
    // A frame cut short by the end of the data counts as read, its missing bytes as zeros.
    std::memset(data + got, 0, size_t(length - got) + GuardBytes);

    previous_ = data_;
    previousLength_ = dataLength_;
    current_ = next;
    data_ = data;
    dataLength_ = length;
    receivedLength_ = got > 0 ? got : 0;
    sideInfoLength_ = header.Layer == 3 ? header.SideInfoLength : 0;
    offset_ = int64_t(offset);
    reader_ = BitReader(buffers_[next], size_t(ReservoirRoom + length), size_t(ReservoirRoom) * 8);
    inSequence_ = inSequence;
    validMainData_[next] = header.Layer == 3 && length > sideInfoLength_ ? length - sideInfoLength_ : 0;
    if (keepSideInfo && header.Layer == 3)
        std::memcpy(savedSideInfo_, data, size_t(sideInfoLength_ < length ? sideInfoLength_ : length));
    return FrameRead::Frame;
}

void FrameBuffers::Redeliver() {
    if (sideInfoLength_ > 0)
        std::memcpy(data_, savedSideInfo_,
                    size_t(sideInfoLength_ < dataLength_ ? sideInfoLength_ : dataLength_));
    reader_.Seek(size_t(ReservoirRoom) * 8);
}

bool FrameBuffers::StartMainData(int32_t mainDataBegin) {
    int32_t n = mainDataBegin < 0 ? 0 : mainDataBegin > ReservoirRoom ? ReservoirRoom : mainDataBegin;
    const int32_t current = current_;
    const int32_t previous = 1 - current;
    if (dataLength_ < sideInfoLength_) {
        // Too short to hold its own side information: nothing here is main data.
        validMainData_[current] = 0;
        reader_.Seek(reader_.EndBit());
        return false;
    }
    uint8_t *mainData = data_ + sideInfoLength_;
    // With 32 bytes of side information and n = 100, the copy covers those 32 and the last 68
    // bytes of the room. The source may likewise reach back into what the previous frame borrowed,
    // so data can carry over several frames.
    if (n > 0) std::memcpy(mainData - n, previous_ + previousLength_ - n, size_t(n));
    const int32_t available = inSequence_ ? validMainData_[previous] : 0;
    const int32_t held = n < available ? n : available;
    // Counts the unbroken main data ending at this frame's end: 100 held and a 400-byte frame with
    // 32 of side information give 468.
    validMainData_[current] = held + (dataLength_ - sideInfoLength_);
    reader_.Seek(size_t(ReservoirRoom + sideInfoLength_ - n) * 8);
    // On false the reader is placed all the same, but the earliest borrowed bytes are not valid
    // main data.
    return n <= available;
}

} // namespace q2
