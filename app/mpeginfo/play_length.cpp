// SPDX-License-Identifier: MIT
#include "mpeginfo/play_length.h"

#include "mpegformat/frame_word.h"
#include "mpegformat/header_scan.h"
#include "mpegformat/information_frame.h"
#include "mpeginfo/frame_header.h"
#include "mpeginfo/posix_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel {

namespace {

constexpr int64_t kId3v1Size = 128;

uint32_t BytesWord(BlockReader &reader, int64_t offset) {
    return reader.WordAt(offset);
}

int32_t SamplesPerFrame(const StreamFacts &facts) {
    if (facts.Layer == 1) return 384;
    return facts.Layer == 3 && facts.Version != 1 ? 576 : 1152;
}

// The end of the data the pass walks: the file less a trailing ID3 version 1 tag.
int64_t DataEnd(BlockReader &reader, int64_t fileLength) {
    if (fileLength > kId3v1Size && reader.ByteAt(fileLength - kId3v1Size) == 'T' &&
        reader.ByteAt(fileLength - kId3v1Size + 1) == 'A' &&
        reader.ByteAt(fileLength - kId3v1Size + 2) == 'G')
        return fileLength - kId3v1Size;
    return fileLength;
}

} // namespace

uint32_t InformationFrameCount(BlockReader &reader, int64_t offset, int64_t fileLength, uint32_t &byteCount,
                               InformationFrameExtras *extras) {
    byteCount = 0;
    if (extras) *extras = InformationFrameExtras();
    if (offset + 4 > fileLength) return 0;
    const uint32_t word = BytesWord(reader, offset);
    const StreamFacts facts = DecodeFrameHeader(word, fileLength);
    if (!facts.Decodable()) return 0;
    // The frame's bytes, as far as the file holds them, read by the engine's reader of them.
    const int64_t end = std::min<int64_t>(fileLength, offset + facts.FrameLength);
    std::vector<uint8_t> frame(static_cast<size_t>(end - offset));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = reader.ByteAt(offset + static_cast<int64_t>(i));
    const mpegformat::VbrTag tag = mpegformat::ReadInformationFrame(
        mpegformat::ReadFrameWord(word), frame.data(), static_cast<int32_t>(frame.size()));
    if (extras) {
        extras->variableRate =
            tag.Kind == mpegformat::VbrTagKind::Xing || tag.Kind == mpegformat::VbrTagKind::Vbri;
        extras->encoderTag = tag.LameTagPresent;
        extras->encoderDelay = tag.EncoderDelay;
        extras->encoderPadding = tag.EncoderPadding;
    }
    if (tag.HasByteCount) byteCount = tag.ByteCount;
    return tag.HasFrameCount ? tag.FrameCount : 0;
}

int32_t PlayMeasure::AverageKbps() const {
    if (seconds <= 0.0) return 0;
    return static_cast<int32_t>(std::lround(static_cast<double>(audioBytes) * 8.0 / (seconds * 1000.0)));
}

uint32_t PlaySeconds(BlockReader &reader, int64_t firstFrame, int64_t fileLength,
                     const PlayLengthLimits &limits) {
    return MeasurePlay(reader, firstFrame, fileLength, limits).WholeSeconds();
}

PlayMeasure MeasurePlay(BlockReader &reader, int64_t firstFrame, int64_t fileLength,
                        const PlayLengthLimits &limits) {
    PlayMeasure measure;
    const int64_t end = DataEnd(reader, fileLength);
    if (firstFrame < 0 || firstFrame + 4 > end) return measure;
    const StreamFacts first = DecodeFrameHeader(BytesWord(reader, firstFrame), fileLength);
    if (!first.Decodable() || first.FrameLength == 0) return measure;
    const int32_t samplesPerFrame = SamplesPerFrame(first);

    uint32_t declaredBytes = 0;
    InformationFrameExtras extras;
    const uint32_t declaredFrames =
        InformationFrameCount(reader, firstFrame, fileLength, declaredBytes, &extras);
    measure.variableRate = extras.variableRate;
    measure.sampleRate = first.SampleRate;
    // The engine's gapless window: the encoder delay and the decoder's own 529 samples skipped at
    // the start, the padding (which counts those 529) at the end.
    const auto output = [&](uint64_t decoded) -> uint64_t {
        if (!extras.encoderTag) return decoded;
        constexpr int64_t kDecoderDelay = 529;
        const int64_t skip = extras.encoderDelay + kDecoderDelay;
        const int64_t tail = std::max<int64_t>(extras.encoderPadding - kDecoderDelay, 0);
        return uint64_t(std::max<int64_t>(int64_t(decoded) - tail, skip) - skip);
    };
    // The pass: the frames the engine's reader takes, from the first one on. Information frames
    // hold no audio.
    mpegformat::HeaderScan scan(
        [&reader](uint64_t offset, uint8_t *to, int32_t count) {
            return reader.ReadAt(static_cast<int64_t>(offset), to, count);
        },
        static_cast<uint64_t>(firstFrame), static_cast<uint64_t>(end),
        mpegformat::ScanRules{mpegformat::FreeFormatRule::Stop, limits.budget, limits.yield});
    mpegformat::ScannedFrame frame;
    uint64_t frames = 0;
    double seconds = 0.0;
    uint64_t runSamples = 0;
    uint64_t allSamples = 0;
    int32_t runRate = 0;
    int32_t firstKbps = 0;
    int64_t frameBytes = 0;
    int64_t framesEnd = firstFrame;
    while (scan.Next(frame)) {
        const int64_t offset = static_cast<int64_t>(frame.offset);
        framesEnd = std::min<int64_t>(offset + frame.length, end);
        if (frame.information) continue;
        const mpegformat::FrameWord &header = frame.header;
        ++frames;
        if (header.sampleRate != runRate) {
            // Whole runs of one rate are divided once, so that no rounding piles up.
            if (runRate > 0) seconds += static_cast<double>(runSamples) / runRate;
            runSamples = 0;
            runRate = header.sampleRate;
        }
        runSamples += static_cast<uint64_t>(header.samplesPerFrame);
        allSamples += static_cast<uint64_t>(header.samplesPerFrame);
        if (firstKbps == 0) firstKbps = header.bitrateKbps;
        if (header.bitrateKbps != firstKbps) measure.variableRate = true;
        frameBytes += framesEnd - offset;
    }
    const bool complete = scan.Ended() == mpegformat::ScanEnd::DataEnd;

    // A pass the budget cut short takes the rest of the file to be like the part read.
    const double unread =
        !complete && framesEnd > firstFrame && frames > 0
            ? static_cast<double>(end - firstFrame) / static_cast<double>(framesEnd - firstFrame)
            : 1.0;
    measure.audioBytes = static_cast<int64_t>(static_cast<double>(frameBytes) * unread);
    if (declaredFrames > 0) {
        // Trusted when its byte count (if any) agrees with where the frames end.
        const int64_t actual = framesEnd - firstFrame;
        const int64_t difference = declaredBytes > actual ? declaredBytes - actual : actual - declaredBytes;
        if (declaredBytes == 0 || !complete || difference <= 4096 + actual / 50) {
            // Whole seconds the way the engine counts them, from the integer sample count.
            const uint64_t samples = uint64_t{declaredFrames} * samplesPerFrame;
            measure.seconds = static_cast<double>(samples / first.SampleRate) +
                              static_cast<double>(samples % first.SampleRate) / first.SampleRate;
            if (!complete && declaredBytes > first.FrameLength)
                measure.audioBytes = int64_t{declaredBytes} - first.FrameLength;
            measure.outputSamples = output(samples);
            return measure;
        }
    }
    if (runRate > 0) seconds += static_cast<double>(runSamples) / runRate;
    measure.seconds = seconds * unread;
    measure.outputSamples = output(static_cast<uint64_t>(static_cast<double>(allSamples) * unread));
    return measure;
}

} // namespace kestrel
