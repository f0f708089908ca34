// SPDX-License-Identifier: MIT
#include "mpeginfo/play_length.h"

#include "mpeginfo/frame_header.h"
#include "mpeginfo/posix_file.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

namespace {

constexpr int64_t kId3v1Size = 128;
constexpr uint32_t kYieldFrames = 4096;

uint32_t BytesWord(BlockReader &reader, int64_t offset) {
    return reader.WordAt(offset);
}

bool IdAt(BlockReader &reader, int64_t offset, int64_t end, const char *id) {
    if (offset + 4 > end) return false;
    for (int i = 0; i < 4; ++i)
        if (reader.ByteAt(offset + i) != static_cast<uint8_t>(id[i])) return false;
    return true;
}

int32_t SamplesPerFrame(const StreamFacts &facts) {
    if (facts.Layer == 1) return 384;
    return facts.Layer == 3 && facts.Version != 1 ? 576 : 1152;
}

// Frames of one stream share version, layer and sampling frequency whatever their bit rate.
bool SameStream(const StreamFacts &a, const StreamFacts &b) {
    return a.Version == b.Version && a.Layer == b.Layer && a.SampleRate == b.SampleRate;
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
    InformationFrameExtras found;
    const auto give = [&](uint32_t frames) {
        if (extras) *extras = found;
        return frames;
    };
    if (offset + 4 > fileLength) return 0;
    const uint32_t word = BytesWord(reader, offset);
    const StreamFacts facts = DecodeFrameHeader(word, fileLength);
    if (!facts.Decodable()) return 0;
    const int64_t end = std::min<int64_t>(fileLength, offset + facts.FrameLength);
    if (facts.Layer == 3) {
        const bool mono = facts.Mode == 3;
        const int64_t sideInfo = facts.Version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        for (int64_t at : {offset + 4 + sideInfo, offset + 6 + sideInfo}) {
            const bool xing = IdAt(reader, at, end, "Xing");
            if (!xing && !IdAt(reader, at, end, "Info")) continue;
            found.variableRate = xing;
            if (at + 8 > end) return give(0);
            const uint32_t flags = BytesWord(reader, at + 4);
            if ((flags & 1u) == 0 || at + 12 > end) return give(0);
            const uint32_t frames = BytesWord(reader, at + 8);
            if ((flags & 2u) != 0 && at + 16 <= end) byteCount = BytesWord(reader, at + 12);
            // The fields the flags announce (frames, bytes, a 100-byte table, a quality word),
            // then the encoder's tag with its delay and padding, 12 bits each, at its byte 21.
            const int64_t lame = at + 8 + ((flags & 1u) ? 4 : 0) + ((flags & 2u) ? 4 : 0) +
                                 ((flags & 4u) ? 100 : 0) + ((flags & 8u) ? 4 : 0);
            if (lame + 24 <= end && (IdAt(reader, lame, end, "LAME") || IdAt(reader, lame, end, "Lavf") ||
                                     IdAt(reader, lame, end, "Lavc") || IdAt(reader, lame, end, "GOGO"))) {
                const int32_t b21 = reader.ByteAt(lame + 21);
                const int32_t b22 = reader.ByteAt(lame + 22);
                const int32_t b23 = reader.ByteAt(lame + 23);
                found.encoderTag = true;
                found.encoderDelay = b21 << 4 | b22 >> 4;
                found.encoderPadding = (b22 & 15) << 8 | b23;
            }
            return give(frames);
        }
    }
    // VBRI: 32 bytes after the header, the byte count and frame count after three 16-bit fields.
    const int64_t vbri = offset + 36;
    if (IdAt(reader, vbri, end, "VBRI") && vbri + 18 <= end) {
        found.variableRate = true;
        byteCount = BytesWord(reader, vbri + 10);
        return give(BytesWord(reader, vbri + 14));
    }
    return give(0);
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
    int64_t pos = firstFrame + (declaredFrames > 0 ? first.FrameLength : 0);

    // The pass: frame after frame by their lengths; where a frame does not follow, the next
    // header that the header after it confirms.
    const auto deadline = std::chrono::steady_clock::now() + limits.budget;
    uint64_t frames = 0;
    double seconds = 0.0;
    uint64_t runSamples = 0;
    uint64_t allSamples = 0;
    int32_t runRate = 0;
    int32_t firstKbps = 0;
    int64_t frameBytes = 0;
    int64_t framesEnd = pos;
    bool complete = false;
    uint32_t sinceYield = 0;
    while (!complete) {
        if (++sinceYield >= kYieldFrames) {
            sinceYield = 0;
            if (limits.yield) limits.yield();
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
        if (pos + 4 > end) {
            complete = true;
            break;
        }
        const StreamFacts facts = DecodeFrameHeader(BytesWord(reader, pos), fileLength);
        if (facts.Decodable() && facts.FrameLength > 0) {
            ++frames;
            if (facts.SampleRate != runRate) {
                // Whole runs of one rate are divided once, so that no rounding piles up.
                if (runRate > 0) seconds += static_cast<double>(runSamples) / runRate;
                runSamples = 0;
                runRate = facts.SampleRate;
            }
            runSamples += static_cast<uint64_t>(SamplesPerFrame(facts));
            allSamples += static_cast<uint64_t>(SamplesPerFrame(facts));
            if (firstKbps == 0) firstKbps = facts.BitRate;
            if (facts.BitRate != firstKbps) measure.variableRate = true;
            frameBytes += std::min<int64_t>(facts.FrameLength, end - pos);
            pos += facts.FrameLength;
            framesEnd = std::min(pos, end);
            continue;
        }
        // Lost sync: step byte by byte to a header that the one after it confirms, or a last
        // frame of the stream that the end of the data cuts.
        int64_t candidate = pos + 1;
        bool late = false;
        for (;; ++candidate) {
            if (candidate + 4 > end) {
                complete = true;
                break;
            }
            if ((candidate & 0xFFFF) == 0) {
                if (limits.yield) limits.yield();
                if (std::chrono::steady_clock::now() >= deadline) {
                    late = true;
                    break;
                }
            }
            if (reader.ByteAt(candidate) != 0xFF) continue;
            const StreamFacts found = DecodeFrameHeader(BytesWord(reader, candidate), fileLength);
            if (!found.Decodable() || found.FrameLength == 0) continue;
            const int64_t next = candidate + found.FrameLength;
            if (next + 4 > end) {
                if (SameStream(found, first)) break;
                continue;
            }
            const StreamFacts after = DecodeFrameHeader(BytesWord(reader, next), fileLength);
            if (after.Decodable() && SameStream(after, found)) break;
        }
        if (late) break;
        pos = candidate;
    }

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
