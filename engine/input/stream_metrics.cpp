// SPDX-License-Identifier: MIT
#include "input/stream_metrics.h"

#include <cmath>

#include "input/frame_search.h"
#include "input/stream_file.h"

namespace q2 {

StreamMetrics::StreamMetrics(StreamFile &file, const FrameSearch &search) : file_(file), search_(search) {}

// One pass over the frame headers. It finds the first frame however much junk lies before it, and
// where the frames end: junk after them is not audio, and neither is what follows the last frame
// the reader would take. A pass cut short by its time budget leaves the rest to the reader's search.
uint64_t StreamMetrics::ScanHeaders() {
    index_.Build(file_.Bytes(), file_.AudioStart(), file_.AudioEnd(), IndexBudget);
    if (!index_.HasFrames()) return index_.SearchedTo();
    if (index_.Complete() && index_.FramesEnd() < file_.AudioEnd()) file_.EndAudioAt(index_.FramesEnd());
    return uint64_t(index_.FirstFrame());
}

void StreamMetrics::Observe(const FrameHeader &header) {
    currentSamplesPerFrame_ = header.SamplesPerFrame;
    currentRate_ = header.SamplingRate;
    currentFrameLength_ = header.FrameLength;
    currentBitrate_ = header.Bitrate;
    currentFreeFormat_ = header.FreeFormat != 0;
}

void StreamMetrics::KeepInformationFrame(VbrTag &&tag, uint64_t audioFramesStart) {
    vbr_ = std::move(tag);
    audioFramesStart_ = audioFramesStart;
    vbrCountTrusted_ = CountsDescribeTheFile();
}

bool StreamMetrics::FrameAt(int32_t ms, uint32_t &frame) const {
    const float duration = FrameDuration();
    if (duration <= 0.0f || ms < 0 || search_.FirstHeaderWord() == 0) return false;
    const double at = std::floor(double(ms) / duration);
    if (at < 1.0 || at >= double(EstimateFrameCount())) return false;
    frame = uint32_t(at);
    return true;
}

double StreamMetrics::AverageFrameBytes() const {
    if (currentFreeFormat_) return double(search_.FreeFormatSlots());
    if (currentBitrate_ > 0 && currentRate_ > 0)
        return double(currentSamplesPerFrame_) / 8.0 * currentBitrate_ * 1000.0 / currentRate_;
    return double(currentFrameLength_);
}

// The counts of an information frame are used only when its byte count agrees with the file: one
// that describes a shorter stream (files joined after it, or a broken tag) would cut playback short.
bool StreamMetrics::CountsDescribeTheFile() const {
    if (!vbr_.HasFrameCount || vbr_.FrameCount == 0) return false;
    if (!vbr_.HasByteCount || vbr_.ByteCount == 0 || search_.FirstFrameOffset() < 0) return true;
    const uint64_t actual = file_.AudioEnd() - uint64_t(search_.FirstFrameOffset());
    const uint64_t difference = actual > vbr_.ByteCount ? actual - vbr_.ByteCount : vbr_.ByteCount - actual;
    return difference <= 4096 + actual / 50;
}

uint32_t StreamMetrics::EstimateFrameCount() const {
    if (vbrCountTrusted_) return vbr_.FrameCount;
    if (index_.AudioFrames() > 0) {
        if (index_.Complete()) return index_.AudioFrames();
        // The part not indexed in time is taken to hold frames of the indexed part's average size.
        const double average = double(index_.AudioBytes()) / index_.AudioFrames();
        const uint64_t rest =
            file_.AudioEnd() > index_.ScannedTo() ? file_.AudioEnd() - index_.ScannedTo() : 0;
        const double frames = index_.AudioFrames() + double(rest) / average;
        return frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
    }
    const double average = AverageFrameBytes();
    if (average <= 0.0 || file_.AudioEnd() <= audioFramesStart_) return 0;
    // One slot more than the bytes: a stream of whole frames whose padding has not caught up with
    // the average yet still counts all of its frames.
    const double slot = currentSamplesPerFrame_ == 384 ? 4.0 : 1.0;
    const double frames = (double(file_.AudioEnd() - audioFramesStart_) + slot) / average;
    return frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
}

uint32_t StreamMetrics::EndFrameCount() const {
    return vbrCountTrusted_ ? vbr_.FrameCount : 0xFFFFFFFFu;
}

float StreamMetrics::FrameDuration() const {
    if (currentRate_ <= 0) return 0.0f;
    return float(double(currentSamplesPerFrame_) * 1000.0 / currentRate_);
}

int32_t StreamMetrics::LengthMs() const {
    const double length = double(EstimateFrameCount()) * FrameDuration();
    return length >= 2147483647.0 ? 2147483647 : int32_t(length);
}

int32_t StreamMetrics::PositionMs(uint32_t frameCounter) const {
    const double position = double(frameCounter) * FrameDuration();
    return position >= 2147483647.0 ? 2147483647 : int32_t(position);
}

uint64_t StreamMetrics::SeekOffsetForFrame(uint32_t frame) {
    uint64_t indexed = 0;
    if (index_.AudioFrameOffset(file_.Bytes(), frame, indexed)) return indexed;
    const uint32_t count = EstimateFrameCount();
    const uint64_t first =
        search_.FirstFrameOffset() >= 0 ? uint64_t(search_.FirstFrameOffset()) : file_.AudioStart();
    uint64_t target;
    if (vbrCountTrusted_ && vbr_.HasXingToc && count > 0) {
        const double percent = double(frame) * 100.0 / count;
        const int index = percent >= 99.0 ? 99 : int(percent);
        const double low = vbr_.XingToc[index];
        const double high = index < 99 ? vbr_.XingToc[index + 1] : 256.0;
        const double share = (low + (high - low) * (percent - index)) / 256.0;
        const uint64_t bytes =
            vbr_.HasByteCount && vbr_.ByteCount > 0 ? vbr_.ByteCount : file_.AudioEnd() - first;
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
    if (target >= file_.AudioEnd()) target = file_.AudioEnd() > 0 ? file_.AudioEnd() - 1 : 0;
    return target;
}

} // namespace q2
