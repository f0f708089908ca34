// SPDX-License-Identifier: MIT
// What is known of an input stream as a whole: the header scan at open (the frame index), the
// information frame's counts and gapless facts, and from them and the current frame the stream's
// frame count, length and position in milliseconds and where a seek should land.
#pragma once

#include <chrono>
#include <cstdint>

#include "input/frame_header.h"
#include "input/stream_scan.h"
#include "input/vbr_tag.h"

namespace q2 {

class FrameSearch;
class StreamFile;

class StreamMetrics {
public:
    // Most time the open spends indexing the frame headers (see FrameIndex); a file that takes
    // longer (a slow disk, gigabytes of junk) is measured from the part indexed.
    static constexpr std::chrono::milliseconds IndexBudget{400};

    StreamMetrics(StreamFile &file, const FrameSearch &search);
    StreamMetrics(const StreamMetrics &) = delete;
    StreamMetrics &operator=(const StreamMetrics &) = delete;

    // ---- Kept as the stream is read ----

    // One pass over the frame headers at open. Returns where reading starts: the first frame however
    // much junk lies before it, or where a pass cut short by its budget stopped. The audio ends with
    // the last frame the reader would take when the pass saw it.
    uint64_t ScanHeaders();
    // The frame just read: its layer, rate and length are the current ones.
    void Observe(const FrameHeader &header);
    // The first frame of the stream was an information frame; the audio frames start at
    // `audioFramesStart`, after it.
    void KeepInformationFrame(VbrTag &&tag, uint64_t audioFramesStart);
    // Another information frame further on: files were joined, so its counts describe no stream.
    void DistrustCounts() { vbrCountTrusted_ = false; }
    void SetAudioFramesStart(uint64_t offset) { audioFramesStart_ = offset; }

    // ---- Frame count, length and position ----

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
    float FrameDuration() const;                     // ms of the current frame, by layer and version
    int32_t LengthMs() const;                        // EstimateFrameCount x FrameDuration
    int32_t PositionMs(uint32_t frameCounter) const; // frameCounter x FrameDuration

    // ---- Seeking ----

    // The frame that holds `ms`; false for a position in the first frame or at or beyond the frame
    // count, and before a frame is known.
    bool FrameAt(int32_t ms, uint32_t &frame) const;
    // Where to look for the header of audio frame `frame`: from the frame index, else through the
    // table of contents of an information frame when there is one, else by the average frame length.
    uint64_t SeekOffsetForFrame(uint32_t frame);

    // ---- Information frame and gapless facts ----

    const q2::VbrTag &VbrTagInfo() const { return vbr_; }
    bool HasVbrTag() const { return vbr_.Present(); }
    uint32_t VbrFrameCount() const { return vbr_.FrameCount; } // 0 when not given
    bool LameTagPresent() const { return vbr_.LameTagPresent; }
    int32_t EncoderDelay() const { return vbr_.EncoderDelay; }     // samples, 12-bit field
    int32_t EncoderPadding() const { return vbr_.EncoderPadding; } // samples, 12-bit field

    const FrameIndex &Index() const { return index_; }

private:
    bool CountsDescribeTheFile() const;
    double AverageFrameBytes() const;

    StreamFile &file_;
    const FrameSearch &search_;
    q2::VbrTag vbr_;
    bool vbrCountTrusted_ = false;
    uint64_t audioFramesStart_ = 0; // first audio frame (after the information frame)
    FrameIndex index_;

    // Values of the current frame.
    int32_t currentSamplesPerFrame_ = 1152;
    int32_t currentRate_ = 44100;
    int32_t currentFrameLength_ = 0;
    int32_t currentBitrate_ = 0;
    bool currentFreeFormat_ = false;
};

} // namespace q2
