// SPDX-License-Identifier: MIT
#include "input/input_stream.h"

#include "input/trailing_tags.h"

#include <cmath>
#include <cstring>

namespace q2 {

namespace {

constexpr int32_t StreamFault = 5;

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Free-format frames of one stream share every header bit above the padding bit.
constexpr uint32_t FreeFormatMatchMask = 0xFFFFFC00u;

} // namespace

InputStream::InputStream(EngineContext &context) : context_(context) {
    bufferIndex_ = 0;
    FrameData = buffers_[0] + ReservoirRoom;
    PrevFrameData = buffers_[1] + ReservoirRoom;
    reader_ = BitReader(buffers_[0], ReservoirRoom, ReservoirRoom * 8);

    if (!file_.Open(context.InputFilename)) {
        RecordError(StreamFault);
        return;
    }
    FileSize = file_.Size();
    opened_ = true;
    AudioEnd = FileSize;

    // The last 128 bytes hold an ID3 version 1 tag when they begin with "TAG". The block's last byte
    // is not read; TagBlock() sets it to 0.
    const uint64_t tagOffset = FileSize >= 128 ? FileSize - 128 : 0;
    if (file_.ReadAt(tagOffset, tag_, 127) < 127) {
        RecordError(StreamFault);
        AudioEnd = 0; // nothing usable: every read fails
        file_.SetEnd(0);
        return;
    }
    TagPresent = tag_[0] == 'T' && tag_[1] == 'A' && tag_[2] == 'G';
    AudioEnd = AudioEndBeforeTrailingTags(file_, 0, FileSize);

    SkipLeadingTags();
    IndexFrames();
    file_.SetEnd(AudioEnd);
    file_.Seek(searchFrom_);
    audioFramesStart_ = searchFrom_;
}

// One pass over the frame headers. It finds the first frame however much junk lies before it, and
// where the frames end: junk after them is not audio, and neither is what follows the last frame
// the reader would take. A pass cut short by its time budget leaves the rest to the reader's search.
void InputStream::IndexFrames() {
    index_.Build(file_, AudioStart, AudioEnd, IndexBudget);
    if (index_.HasFrames()) {
        searchFrom_ = uint64_t(index_.FirstFrame());
        if (index_.Complete() && index_.FramesEnd() < AudioEnd) AudioEnd = index_.FramesEnd();
    } else {
        searchFrom_ = index_.SearchedTo();
    }
}

InputStream::~InputStream() {
    CloseFile();
}

void InputStream::CloseFile() {
    if (opened_) file_.Close();
    opened_ = false;
}

const uint8_t *InputStream::TagBlock() {
    if (!TagPresent) return nullptr;
    for (int offset : {32, 62, 92, 97, 126, 127})
        tag_[offset] = 0;
    return tag_;
}

// A RIFF wave wrapper is passed over to its data chunk; ID3 version 2 tags at the start are skipped
// whole (their size is in their 10-byte header), so no frame is looked for inside them.
void InputStream::SkipLeadingTags() {
    uint8_t head[12];
    uint64_t at = 0;
    if (file_.ReadAt(0, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        uint64_t chunk = 12;
        for (int guard = 0; guard < 64 && chunk + 8 <= AudioEnd; ++guard) {
            uint8_t chunkHead[8];
            if (file_.ReadAt(chunk, chunkHead, 8) < 8) break;
            const uint32_t size = LittleEndian32(chunkHead + 4);
            if (std::memcmp(chunkHead, "data", 4) == 0) {
                at = chunk + 8;
                if (size > 0 && at + size < AudioEnd) AudioEnd = at + size;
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
        if (next > AudioEnd) break;
        at = next;
    }
    AudioStart = at;
}

bool InputStream::ReadWord(uint32_t &word) {
    uint8_t bytes[4];
    if (file_.Read(bytes, 4) != 4) return false;
    word = BigEndian32(bytes);
    return true;
}

// ---- Reservoir ----

bool InputStream::StartMainData(int32_t mainDataBegin) {
    int32_t n = mainDataBegin < 0 ? 0 : mainDataBegin > ReservoirRoom ? ReservoirRoom : mainDataBegin;
    const int32_t current = bufferIndex_;
    const int32_t previous = 1 - current;
    if (DataLength < SideInfoLength) {
        // Too short to hold its own side information: nothing here is main data.
        validMainData_[current] = 0;
        reader_.Seek(reader_.EndBit());
        return false;
    }
    uint8_t *mainData = FrameData + SideInfoLength;
    if (n > 0) std::memcpy(mainData - n, PrevFrameData + PrevDataLength - n, size_t(n));
    const int32_t available = inSequence_ ? validMainData_[previous] : 0;
    const int32_t held = n < available ? n : available;
    validMainData_[current] = held + (DataLength - SideInfoLength);
    reader_.Seek(size_t(ReservoirRoom + SideInfoLength - n) * 8);
    return n <= available;
}

// ---- Frame search ----

void InputStream::BreakSequence() {
    synced_ = false;
    sequenceBroken_ = true;
}

bool InputStream::MeasureFreeFormat(uint32_t word, uint64_t offset) {
    // The frame length is the distance to the next header of the same stream; a third header one
    // frame further on (or the end of the data) confirms it, so a false sync in the data is passed by.
    static thread_local uint8_t ahead[2 * (MaxFrameDataLength + 4) + 8];
    const int32_t got = file_.PeekAt(offset, ahead, int32_t(sizeof ahead));
    const int32_t layer = 4 - int32_t((word >> 17) & 3);
    const int32_t slotBytes = layer == 1 ? 4 : 1;
    const int32_t padding = (word >> 9) & 1;
    const int32_t maxLength = MaxFrameDataLength + 4;
    for (int32_t distance = 8; distance <= maxLength && distance + 4 <= got; ++distance) {
        const uint32_t next = BigEndian32(ahead + distance);
        if ((next & FreeFormatMatchMask) != (word & FreeFormatMatchMask)) continue;
        const int32_t slots = distance - padding * slotBytes;
        if (slots <= 4) continue;
        const int32_t third = distance + slots + int32_t((next >> 9) & 1) * slotBytes;
        bool confirmed;
        if (third + 4 <= got)
            confirmed = (BigEndian32(ahead + third) & FreeFormatMatchMask) == (word & FreeFormatMatchMask);
        else
            confirmed = offset + uint64_t(third) + 4 > file_.End(); // the data ends within the next frame
        if (confirmed) {
            FreeFormatSlots = slots;
            freeFormatWord_ = word & FreeFormatMatchMask;
            return true;
        }
    }
    return false;
}

// Decodes a header word found at `offset`. A free-format word takes the frame length measured for
// its stream; a free-format stream of another format (files joined) is measured anew.
HeaderFault InputStream::DecodeAt(uint32_t word, uint64_t offset, FrameHeader &header) {
    const bool freeFormat = ((word >> 12) & 15u) == 0;
    if (freeFormat && (FreeFormatSlots == 0 || (word & FreeFormatMatchMask) != freeFormatWord_)) {
        const int32_t kept = FreeFormatSlots;
        const uint32_t keptWord = freeFormatWord_;
        if (!MeasureFreeFormat(word, offset)) {
            FreeFormatSlots = kept;
            freeFormatWord_ = keptWord;
            return DecodeHeaderWord(word, header, 0);
        }
    }
    return DecodeHeaderWord(word, header, freeFormat ? FreeFormatSlots : 0);
}

int32_t InputStream::CandidateLength(uint32_t word, uint64_t offset) {
    FrameHeader probe;
    return DecodeAt(word, offset, probe) == HeaderFault::None ? probe.FrameLength : 0;
}

// A word found by the search is taken for a frame header only when the frame after it starts with a
// header of the same stream: random data and picture bytes often look like one header, rarely like two.
bool InputStream::Acceptable(uint32_t word, uint64_t offset) {
    if (!LooksLikeHeader(word) || ((word >> 19) & 3) == 1) return false;
    const int32_t length = CandidateLength(word, offset);
    if (length <= 0) return false;
    const uint64_t next = offset + uint64_t(length);
    uint8_t bytes[4];
    const bool known = FirstHeaderWord != 0 && (((word ^ LastHeaderWord) & HeaderStreamMask) == 0 ||
                                                ((word ^ FirstHeaderWord) & HeaderStreamMask) == 0);
    if (next + 4 > AudioEnd || file_.PeekAt(next, bytes, 4) < 4) {
        // Nothing after it to compare with: the last frame of the data, perhaps cut short.
        return known || (FirstHeaderWord == 0 && next <= AudioEnd);
    }
    const uint32_t following = BigEndian32(bytes);
    if (LooksLikeHeader(following) && ((following ^ word) & HeaderStreamMask) == 0) return true;
    // A frame at the very start of the audio, or one that a tag follows, needs no second header.
    if (FirstHeaderWord == 0 && offset == AudioStart) return true;
    return std::memcmp(bytes, "TAG", 3) == 0 || std::memcmp(bytes, "APET", 4) == 0 ||
           std::memcmp(bytes, "ID3", 3) == 0 || std::memcmp(bytes, "LYRI", 4) == 0;
}

// Shifts the file byte by byte through a 32-bit word until it holds an acceptable header.
// Frame: found (the position is after the header word); Searching: budget used up (the next call
// goes on from here); End: end of the data.
FrameRead InputStream::Search(uint32_t &word, uint64_t &offset, int64_t &budget) {
    uint8_t bytes[4];
    const uint64_t start = file_.Position();
    if (file_.PeekAt(start, bytes, 4) < 4) {
        file_.Seek(file_.End() > start ? file_.End() : start);
        return FrameRead::End;
    }
    file_.Seek(start + 4);
    uint32_t candidate = BigEndian32(bytes);
    for (;;) {
        const uint64_t at = file_.Position() - 4;
        if (LooksLikeHeader(candidate) && Acceptable(candidate, at)) {
            word = candidate;
            offset = at;
            return FrameRead::Frame;
        }
        if (--budget <= 0) {
            file_.Seek(at + 1);
            return FrameRead::Searching;
        }
        if ((candidate & 0xFFu) != 0xFFu && (candidate & 0xFF00u) != 0xFF00u &&
            (candidate & 0xFF0000u) != 0xFF0000u) {
            // No header can start before the next 0xFF byte: zeros and other junk are passed at
            // the speed of a memory scan, counted against the budget all the same.
            budget -= int64_t(file_.SkipTo(0xFF, budget > 0 ? uint64_t(budget) : 0));
            const uint64_t next = file_.Position();
            if (file_.PeekAt(next, bytes, 4) < 4) {
                file_.Seek(file_.End() > next ? file_.End() : next);
                return FrameRead::End;
            }
            if (budget <= 0 && next < file_.End()) {
                file_.Seek(next);
                return FrameRead::Searching;
            }
            file_.Seek(next + 4);
            candidate = BigEndian32(bytes);
            continue;
        }
        const int32_t byte = file_.ReadByte();
        if (byte < 0) return FrameRead::End;
        candidate = candidate << 8 | uint32_t(byte);
    }
}

FrameRead InputStream::ReadFrameData(const FrameHeader &header) {
    const int32_t next = 1 - bufferIndex_;
    uint8_t *data = buffers_[next] + ReservoirRoom;
    const int32_t length = header.DataLength;
    const int32_t got = file_.Read(data, length);
    if (got <= 0 && length > 0) return FrameRead::End;
    // A frame cut short by the end of the data counts as read, its missing bytes as zeros.
    std::memset(data + got, 0, size_t(length - got) + GuardBytes);

    PrevFrameData = FrameData;
    PrevDataLength = DataLength;
    bufferIndex_ = next;
    FrameData = data;
    DataLength = length;
    ReceivedLength = got > 0 ? got : 0;
    SideInfoLength = header.Layer == 3 ? header.SideInfoLength : 0;
    reader_ = BitReader(buffers_[next], size_t(ReservoirRoom + length), size_t(ReservoirRoom) * 8);
    inSequence_ = !sequenceBroken_;
    sequenceBroken_ = false;
    validMainData_[next] = header.Layer == 3 && length > SideInfoLength ? length - SideInfoLength : 0;
    if (context_.FrameRepeat != 0 && header.Layer == 3)
        std::memcpy(savedSideInfo_, data, size_t(SideInfoLength < length ? SideInfoLength : length));

    currentSamplesPerFrame_ = header.SamplesPerFrame;
    currentRate_ = header.SamplingRate;
    currentFrameLength_ = header.FrameLength;
    currentBitrate_ = header.Bitrate;
    currentFreeFormat_ = header.FreeFormat != 0;
    return FrameRead::Frame;
}

// Cheap test of the identifier bytes, so that ordinary frames are not copied for the full parse.
bool InputStream::MayBeInformationFrame(const FrameHeader &header) const {
    const int32_t xing = XingTagOffset(header) - 4;
    auto holds = [&](int32_t at, const char *id) {
        return at + 4 <= DataLength && std::memcmp(FrameData + at, id, 4) == 0;
    };
    return holds(xing, "Xing") || holds(xing, "Info") || holds(xing + 2, "Xing") || holds(xing + 2, "Info") ||
           holds(32, "VBRI");
}

bool InputStream::Redeliver() {
    if (FirstHeaderWord == 0) return false;
    if (SideInfoLength > 0)
        std::memcpy(FrameData, savedSideInfo_,
                    size_t(SideInfoLength < DataLength ? SideInfoLength : DataLength));
    reader_.Seek(size_t(ReservoirRoom) * 8);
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
    if (!opened_) return FrameRead::End;

    int64_t budget = SearchLimit;
    for (;;) {
        if (budget <= 0)
            return FrameRead::Searching; // information frames passed over count against the bound too
        uint32_t word = 0;
        uint64_t offset = file_.Position();

        if (synced_ || (FirstHeaderWord != 0 && context_.ResyncEnabled == 0)) {
            if (!ReadWord(word)) return FrameRead::End;
            if (word == LastHeaderWord && header.HeaderWord == word) {
                header.HeaderChanged = 0;
            } else if (LooksLikeHeader(word)) {
                const HeaderFault fault = DecodeAt(word, offset, header);
                if (fault != HeaderFault::None) {
                    RecordError(StreamFault);
                    BreakSequence();
                    file_.Seek(offset + 1);
                    return FrameRead::Searching;
                }
                header.HeaderChanged = 1;
            } else {
                if ((word & HeaderSyncMask) == HeaderSyncMask) RecordError(StreamFault);
                BreakSequence();
                if (context_.ResyncEnabled == 0)
                    return FrameRead::Searching; // the next call tries the following word
                file_.Seek(offset + 1);
                budget -= 4;
                continue;
            }
        } else {
            const FrameRead found = Search(word, offset, budget);
            if (found != FrameRead::Frame) return found;
            const HeaderFault fault = DecodeAt(word, offset, header);
            if (fault != HeaderFault::None) { // the search only passes decodable words
                RecordError(StreamFault);
                file_.Seek(offset + 1);
                return FrameRead::Searching;
            }
            header.HeaderChanged = 1;
        }

        const bool firstFrame = FirstHeaderWord == 0;
        if (firstFrame) {
            FirstHeaderWord = word;
            FirstFrameOffset = int64_t(offset);
        }
        LastHeaderWord = word;
        synced_ = true;
        const FrameRead result = ReadFrameData(header);
        if (result != FrameRead::Frame) return result;
        FrameOffset = int64_t(offset);

        if (header.Layer == 3 && MayBeInformationFrame(header)) {
            // An information frame holds no audio. Only the first one describes the stream; another
            // one further on (files joined together) makes its counts useless for this stream.
            if (int64_t(offset) == FirstFrameOffset && vbr_.Present()) {
                budget -= header.FrameLength;
                continue;
            }
            static thread_local uint8_t frame[4 + MaxFrameDataLength];
            frame[0] = uint8_t(word >> 24);
            frame[1] = uint8_t(word >> 16);
            frame[2] = uint8_t(word >> 8);
            frame[3] = uint8_t(word);
            std::memcpy(frame + 4, FrameData, size_t(DataLength));
            VbrTag tag = ParseVbrTag(header, frame, header.FrameLength);
            if (tag.Present()) {
                if (int64_t(offset) == FirstFrameOffset) {
                    vbr_ = std::move(tag);
                    audioFramesStart_ = offset + uint64_t(header.FrameLength);
                    vbrCountTrusted_ = CountsDescribeTheFile();
                } else {
                    vbrCountTrusted_ = false;
                }
                validMainData_[bufferIndex_] = 0;
                budget -= header.FrameLength;
                continue;
            }
        }
        if (firstFrame) audioFramesStart_ = offset;
        // Compared with the frame delivered before, so that a format change carried by a skipped
        // information frame still reaches the caller.
        header.HeaderChanged = word != deliveredWord_ ? 1 : 0;
        deliveredWord_ = word;
        return FrameRead::Frame;
    }
}

// ---- Metrics ----

double InputStream::AverageFrameBytes() const {
    if (currentFreeFormat_) return double(FreeFormatSlots);
    if (currentBitrate_ > 0 && currentRate_ > 0)
        return double(currentSamplesPerFrame_) / 8.0 * currentBitrate_ * 1000.0 / currentRate_;
    return double(currentFrameLength_);
}

// The counts of an information frame are used only when its byte count agrees with the file: one
// that describes a shorter stream (files joined after it, or a broken tag) would cut playback short.
bool InputStream::CountsDescribeTheFile() const {
    if (!vbr_.HasFrameCount || vbr_.FrameCount == 0) return false;
    if (!vbr_.HasByteCount || vbr_.ByteCount == 0 || FirstFrameOffset < 0) return true;
    const uint64_t actual = AudioEnd - uint64_t(FirstFrameOffset);
    const uint64_t difference = actual > vbr_.ByteCount ? actual - vbr_.ByteCount : vbr_.ByteCount - actual;
    return difference <= 4096 + actual / 50;
}

uint32_t InputStream::EstimateFrameCount() const {
    if (vbrCountTrusted_) return vbr_.FrameCount;
    if (index_.AudioFrames() > 0) {
        if (index_.Complete()) return index_.AudioFrames();
        // The part not indexed in time is taken to hold frames of the indexed part's average size.
        const double average = double(index_.AudioBytes()) / index_.AudioFrames();
        const uint64_t rest = AudioEnd > index_.ScannedTo() ? AudioEnd - index_.ScannedTo() : 0;
        const double frames = index_.AudioFrames() + double(rest) / average;
        return frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
    }
    const double average = AverageFrameBytes();
    if (average <= 0.0 || AudioEnd <= audioFramesStart_) return 0;
    // One slot more than the bytes: a stream of whole frames whose padding has not caught up with
    // the average yet still counts all of its frames.
    const double slot = currentSamplesPerFrame_ == 384 ? 4.0 : 1.0;
    const double frames = (double(AudioEnd - audioFramesStart_) + slot) / average;
    return frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
}

uint32_t InputStream::EndFrameCount() const {
    return vbrCountTrusted_ ? vbr_.FrameCount : 0xFFFFFFFFu;
}

float InputStream::FrameDuration() const {
    if (currentRate_ <= 0) return 0.0f;
    return float(double(currentSamplesPerFrame_) * 1000.0 / currentRate_);
}

int32_t InputStream::LengthMs() const {
    const double length = double(EstimateFrameCount()) * FrameDuration();
    return length >= 2147483647.0 ? 2147483647 : int32_t(length);
}

int32_t InputStream::PositionMs(const EngineContext &context) const {
    const double position = double(context.FrameCounter.load(std::memory_order_relaxed)) * FrameDuration();
    return position >= 2147483647.0 ? 2147483647 : int32_t(position);
}

uint64_t InputStream::SeekOffsetForFrame(uint32_t frame) {
    uint64_t indexed = 0;
    if (index_.AudioFrameOffset(file_, frame, indexed)) return indexed;
    const uint32_t count = EstimateFrameCount();
    const uint64_t first = FirstFrameOffset >= 0 ? uint64_t(FirstFrameOffset) : AudioStart;
    uint64_t target;
    if (vbrCountTrusted_ && vbr_.HasXingToc && count > 0) {
        const double percent = double(frame) * 100.0 / count;
        const int index = percent >= 99.0 ? 99 : int(percent);
        const double low = vbr_.XingToc[index];
        const double high = index < 99 ? vbr_.XingToc[index + 1] : 256.0;
        const double share = (low + (high - low) * (percent - index)) / 256.0;
        const uint64_t bytes = vbr_.HasByteCount && vbr_.ByteCount > 0 ? vbr_.ByteCount : AudioEnd - first;
        target = first + uint64_t(share * double(bytes));
    } else if (vbrCountTrusted_ && !vbr_.VbriToc.empty() && vbr_.VbriFramesPerEntry > 0) {
        const uint32_t entry = frame / vbr_.VbriFramesPerEntry;
        target = audioFramesStart_;
        for (uint32_t i = 0; i < entry && i < vbr_.VbriToc.size(); ++i)
            target += vbr_.VbriToc[i];
        if (entry < vbr_.VbriToc.size())
            target += uint64_t(double(vbr_.VbriToc[entry]) * (frame % vbr_.VbriFramesPerEntry) /
                               vbr_.VbriFramesPerEntry);
    } else {
        // A few bytes before where the frame should start, so the search meets its header.
        const double at = double(frame) * AverageFrameBytes();
        target = audioFramesStart_ + (at > 4.0 ? uint64_t(at) - 4 : 0);
    }
    if (target < audioFramesStart_) target = audioFramesStart_;
    if (target >= AudioEnd) target = AudioEnd > 0 ? AudioEnd - 1 : 0;
    return target;
}

bool InputStream::SeekMs(int32_t ms) {
    const float duration = FrameDuration();
    if (duration <= 0.0f || ms < 0 || !opened_ || FirstHeaderWord == 0 || !lastHeader_) return false;
    const double frame = std::floor(double(ms) / duration);
    const uint32_t count = EstimateFrameCount();
    if (frame < 1.0 || frame >= double(count)) return false;
    // A seek that finds no frame within its bound (gigabytes of junk where the estimate put
    // frames) changes nothing: the stream goes on from where it was.
    const uint64_t keptPosition = file_.Position();
    const bool keptSynced = synced_, keptBroken = sequenceBroken_;
    const uint32_t keptCounter = context_.FrameCounter.load(std::memory_order_relaxed);
    const uint32_t keptRepeat = repeatCounter_;
    file_.Seek(SeekOffsetForFrame(uint32_t(frame)));
    BreakSequence();
    repeatCounter_ = 0;
    context_.FrameCounter.store(uint32_t(frame), std::memory_order_relaxed);
    FrameRead result = FrameRead::Searching;
    for (int32_t call = 0; call < SeekSearchCalls && result == FrameRead::Searching; ++call)
        result = ReadFrame(*lastHeader_);
    if (result == FrameRead::Searching) {
        file_.Seek(keptPosition);
        synced_ = keptSynced;
        sequenceBroken_ = keptBroken;
        repeatCounter_ = keptRepeat;
        context_.FrameCounter.store(keptCounter, std::memory_order_relaxed);
        return false;
    }
    context_.FrameCounter.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void InputStream::Rewind() {
    if (opened_) {
        if (FirstFrameOffset >= 0) {
            file_.Seek(uint64_t(FirstFrameOffset));
            synced_ = true;
        } else {
            file_.Seek(searchFrom_ > file_.Position() ? searchFrom_ : file_.Position());
            synced_ = false;
        }
    }
    sequenceBroken_ = true;
    repeatCounter_ = 0;
    context_.FrameCounter.store(0, std::memory_order_relaxed);
}

} // namespace q2
