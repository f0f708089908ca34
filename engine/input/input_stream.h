// SPDX-License-Identifier: MIT
// The open MPEG audio input: the file (read through a buffer of our own), its trailing 128-byte tag,
// the two frame buffers with the Layer III reservoir room in front of each, the bit reader over them,
// the frame search and the stream's length, position and seeking in milliseconds.
//
#pragma once

#include <chrono>
#include <cstdint>

#include "common/engine_context.h"
#include "input/bit_reader.h"
#include "input/file_reader.h"
#include "input/frame_header.h"
#include "input/stream_scan.h"
#include "input/vbr_tag.h"

namespace q2 {

// What one ReadFrame call found.
enum class FrameRead {
    Frame,     // a frame: its header decoded, its data read, the reader at its first data byte
    Searching, // no frame this time: the call examined its share of the data; call again
    End,       // the data has ended
};

class InputStream {
public:
    // Bytes of room in front of each frame data area for main data that earlier frames carried.
    static constexpr int32_t ReservoirRoom = 512;
    // Zero bytes kept after the current frame's data, so the 3-byte window of the reader stays inside.
    static constexpr int32_t GuardBytes = 4;
    static constexpr int32_t FrameBufferBytes = ReservoirRoom + MaxFrameDataLength + GuardBytes;
    // Most bytes one ReadFrame call examines while it looks for a frame before it returns Searching.
    static constexpr int32_t SearchLimit = 64 * 1024;
    // Most time the open spends indexing the frame headers (see FrameIndex); a file that takes
    // longer (a slow disk, gigabytes of junk) is measured from the part indexed.
    static constexpr std::chrono::milliseconds IndexBudget{400};
    // Most ReadFrame calls a seek makes to find a frame where it lands.
    static constexpr int32_t SeekSearchCalls = 16;

    // Opens context.InputFilename. A file that cannot be opened, or whose last 128 bytes cannot be
    // read, records error 5; the object exists all the same and every later read fails.
    explicit InputStream(EngineContext &context);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // ---- Bit reader over the current frame (after ReadFrame: at the first byte after the header) ----

    // Its range starts at the current buffer's reservoir room and ends with the current frame's
    // data (its main data for Layer III); Position() differences give the bits read.
    BitReader &Reader() { return reader_; }
    const BitReader &Reader() const { return reader_; }

    // Layer III: places the reader mainDataBegin bytes before the end of the side information, with the
    // last mainDataBegin bytes of main data of the frames before copied there, so that the main data
    // are contiguous. Returns false when those bytes were not really received in sequence (after an
    // open, a seek, a rewind, lost sync or a frame of another layer): the frame should be output as
    // silence. The copy never leaves the buffers (values above ReservoirRoom are limited to it).
    bool StartMainData(int32_t mainDataBegin);

    // ---- Frames ----

    // Reads the next frame into `header` and the frame buffer (at most SearchLimit bytes are
    // examined per call). An information frame (Xing/Info/VBRI) first in the stream is read but
    // never delivered: its counts are kept (VbrTagInfo()) and the next frame is returned instead.
    FrameRead ReadFrame(FrameHeader &header);

    // Reads the next 4 bytes of the file as a big-endian word; false at the end of the data.
    bool ReadWord(uint32_t &word);

    // ---- Stream metrics (from the most recent frame read) ----

    // Audio frames in the stream: the information frame's count when it is trusted, else the count
    // of the frame index (extrapolated over the part not indexed in time), else an estimate from
    // the audio bytes and the current frame's average length.
    uint32_t EstimateFrameCount() const;
    // True when EstimateFrameCount() is the information frame's exact count (its byte count agrees
    // with the file; after a second information frame further on, files were joined: false).
    bool HasExactFrameCount() const { return vbrCountTrusted_; }
    // The frame count at which the stream is known to end: the exact count, or no limit (UINT32_MAX)
    // when only an estimate exists, so that the end of the data ends the stream.
    uint32_t EndFrameCount() const;
    float FrameDuration() const;                            // ms of the current frame, by layer and version
    int32_t LengthMs() const;                               // EstimateFrameCount x FrameDuration
    int32_t PositionMs(const EngineContext &context) const; // FrameCounter x FrameDuration
    int32_t PositionMs() const { return PositionMs(context_); }
    // Moves to the frame that holds `ms` (found in the frame index, else through the table of
    // contents of an information frame when there is one, else by the average frame length) and
    // reads it (not to be decoded) into the header the last ReadFrame was given; FrameCounter
    // becomes that frame's number + 1. False, changing nothing, for a position in the first frame
    // or at or beyond the frame count, and when no frame is found within SeekSearchCalls calls.
    bool SeekMs(int32_t ms);
    // Back to the first frame of the stream; FrameCounter 0. The remembered header words are kept.
    void Rewind();

    // ---- Information frame and gapless facts ----

    const q2::VbrTag &VbrTagInfo() const { return vbr_; }
    bool HasVbrTag() const { return vbr_.Present(); }
    uint32_t VbrFrameCount() const { return vbr_.FrameCount; } // 0 when not given
    bool LameTagPresent() const { return vbr_.LameTagPresent; }
    int32_t EncoderDelay() const { return vbr_.EncoderDelay; }     // samples, 12-bit field
    int32_t EncoderPadding() const { return vbr_.EncoderPadding; } // samples, 12-bit field

    // ---- File ----

    // The tag block (ID3 version 1 layout, 128 bytes) or null when the file has none. The block is
    // the stream's and stays valid while the stream exists.
    const uint8_t *TagBlock();
    void CloseFile();
    bool Opened() const { return opened_; }

    uint64_t FileSize = 0;
    bool TagPresent = false;
    uint64_t AudioStart = 0;       // first byte after a leading ID3v2 tag or RIFF header
    uint64_t AudioEnd = 0;         // where the frames end (before trailing tags and junk), else FileSize
    int64_t FirstFrameOffset = -1; // file offset of the first accepted frame (the information frame)
    int64_t FrameOffset = -1;      // file offset of the current frame's header
    uint64_t FilePosition() const { return file_.Position(); }
    const FrameIndex &Index() const { return index_; }

    // ---- Frame buffers ----

    uint8_t *FrameData = nullptr;     // data area of the current frame (after its 4-byte header)
    uint8_t *PrevFrameData = nullptr; // data area of the previous frame
    int32_t DataLength = 0;           // bytes of data of the current frame
    // Bytes of the current frame's data really read: fewer than DataLength when the data ended
    // inside the frame (the rest of the frame buffer is zero).
    int32_t ReceivedLength = 0;
    int32_t PrevDataLength = 0;
    int32_t SideInfoLength = 0;   // Layer III side information of the current frame, CRC included
    uint32_t LastHeaderWord = 0;  // last header word decoded; 0 before the first
    uint32_t FirstHeaderWord = 0; // first header word accepted in the file; 0 before it
    int32_t FreeFormatSlots = 0;  // unpadded frame length of a free-format stream, once measured

private:
    FrameRead Search(uint32_t &word, uint64_t &offset, int64_t &budget);
    bool Acceptable(uint32_t word, uint64_t offset);
    HeaderFault DecodeAt(uint32_t word, uint64_t offset, FrameHeader &header);
    int32_t CandidateLength(uint32_t word, uint64_t offset);
    bool MeasureFreeFormat(uint32_t word, uint64_t offset);
    FrameRead ReadFrameData(const FrameHeader &header);
    bool MayBeInformationFrame(const FrameHeader &header) const;
    bool Redeliver();
    void SkipLeadingTags();
    void BreakSequence();
    bool CountsDescribeTheFile() const;
    double AverageFrameBytes() const;
    uint64_t SeekOffsetForFrame(uint32_t frame);
    void IndexFrames();

    EngineContext &context_;
    FileReader file_;
    bool opened_ = false;
    uint8_t tag_[128] = {};
    q2::VbrTag vbr_;
    bool vbrCountTrusted_ = false;
    uint64_t audioFramesStart_ = 0; // first audio frame (after the information frame)
    FrameIndex index_;
    uint64_t searchFrom_ = 0; // before a frame is found: where the search goes on (junk before it)

    alignas(16) uint8_t buffers_[2][FrameBufferBytes] = {};
    int32_t bufferIndex_ = 0;
    BitReader reader_;
    // Main data bytes that lie contiguous in each buffer, ending at its data end, really received
    // in sequence (what a following frame may reach back to).
    int32_t validMainData_[2] = {0, 0};
    bool inSequence_ = false; // the current frame directly follows the previous one in the file

    bool synced_ = false;               // the position is at a frame boundary found by a verified search
    bool sequenceBroken_ = true;        // bytes were skipped (or the position moved) since the last frame
    FrameHeader *lastHeader_ = nullptr; // the header the last ReadFrame decoded into (for SeekMs)
    uint32_t repeatCounter_ = 0;
    uint8_t savedSideInfo_[40] = {};

    // Values of the current frame for the metrics.
    int32_t currentSamplesPerFrame_ = 1152;
    int32_t currentRate_ = 44100;
    int32_t currentFrameLength_ = 0;
    int32_t currentBitrate_ = 0;
    bool currentFreeFormat_ = false;
    uint32_t deliveredWord_ = 0;  // header word of the last frame ReadFrame returned
    uint32_t freeFormatWord_ = 0; // header bits of the stream FreeFormatSlots was measured for
};

} // namespace q2
