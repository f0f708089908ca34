// SPDX-License-Identifier: MIT
// The three users of the header scan (the engine's frame index, q2wav's stream report, Kestrel's
// play length) over small hand-made streams: each counts the audio frames the engine's frame
// reader delivers, whatever lies between, before and after them.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "input/input_stream.h"
#include "mpeginfo/mpeg_audio.h"
#include "stream_scan.h"

namespace {

using namespace q2test;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t k44k = kLayer3JointStereo128k; // 417 bytes
constexpr uint32_t k48k = kLayer3Stereo128k48k;   // 384 bytes
constexpr uint32_t kReservedRate = 0xFFFBF040;    // bit-rate index 15
constexpr uint32_t kFreeFormat = 0xFFFB0040;      // bit-rate index 0

void Add(Bytes &to, const Bytes &from) {
    to.insert(to.end(), from.begin(), from.end());
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts)
        Add(all, part);
    return all;
}

Bytes Frames(uint32_t word, int count) {
    return SilentFrames(word, count);
}

Bytes FreeFormatFrames(int count) {
    return SilentFrames(kFreeFormat, 417, count);
}

Bytes Junk(size_t count) {
    Bytes junk(count);
    for (size_t i = 0; i < count; ++i)
        junk[i] = uint8_t(0x21 + i * 7 % 0x90);
    return junk;
}

void PutBig32(Bytes &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A 417-byte information frame: "Xing" with the frame and byte counts, or "Info" with none.
Bytes InformationFrame(const char *id, uint32_t frames, uint32_t bytes) {
    Bytes frame = Frames(k44k, 1);
    std::memcpy(&frame[36], id, 4);
    if (frames > 0) {
        PutBig32(frame, 40, 3);
        PutBig32(frame, 44, frames);
        PutBig32(frame, 48, bytes);
    }
    return frame;
}

Bytes Id3v2(size_t body) {
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    tag[9] = uint8_t(body & 0x7F);
    tag[8] = uint8_t((body >> 7) & 0x7F);
    Add(tag, Junk(body));
    // A header inside the tag that a second header does not follow.
    tag[20] = 0xFF, tag[21] = 0xFB, tag[22] = 0x90, tag[23] = 0x40;
    return tag;
}

struct Counts {
    int64_t reader = 0; // audio frames the engine's frame reader delivers
    int64_t index = 0;  // the engine's frame index
    int64_t report = 0; // q2wav's stream scan
    int64_t play = 0;   // Kestrel's play length, in frames
};

Counts CountFrames(const std::string &path) {
    Counts counts;
    {
        q2::EngineContext context;
        context.InputFilename = path.c_str();
        q2::InputStream stream(context);
        counts.index = stream.Metrics().Index().AudioFrames();
        q2::FrameHeader header;
        for (int calls = 0; calls < 100000; ++calls) {
            const q2::FrameRead read = stream.ReadFrame(header);
            if (read == q2::FrameRead::End) break;
            if (read == q2::FrameRead::Frame) ++counts.reader;
        }
    }
    counts.report = q2wav::ScanStream(path).frames;
    kestrel::TMPEGAudio inspector;
    inspector.SetFileName(QString::fromStdString(path));
    counts.play = int64_t(inspector.OutputSamples() / 1152);
    return counts;
}

// Where the reader's count is not the user's, the case says so: the engine's index stops at a
// free-format stream (the reader measures its frames, and the length follows from them), and
// Kestrel's inspector takes neither a free-format stream nor a first frame that no second header
// confirms.
TEST(HeaderScan, EveryUserCountsTheFramesTheReaderDelivers) {
    struct Case {
        const char *name;
        Bytes bytes;
        int64_t frames;     // what the reader delivers, q2wav reports and, unless said, the others count
        int64_t index = -1; // the engine's frame index, when not `frames`
        int64_t play = -1;  // Kestrel's play length, when not `frames`
    };
    const Bytes frame = Frames(k44k, 1);
    const Case cases[] = {
        {"plain", Frames(k44k, 10), 10},
        {"an ID3 version 2 tag first", Joined({Id3v2(600), Frames(k44k, 10)}), 10},
        {"junk between frames", Joined({Frames(k44k, 5), Junk(100), Frames(k44k, 5)}), 10},
        {"a broken frame", Joined({Frames(k44k, 5), SilentFrames(kReservedRate, 417, 1), Frames(k44k, 5)}),
         10},
        {"the last frame cut", Joined({Frames(k44k, 10), Bytes(frame.begin(), frame.begin() + 200)}), 11},
        {"a header alone at the end", Joined({Frames(k44k, 10), Bytes(frame.begin(), frame.begin() + 4)}),
         10},
        {"free format", FreeFormatFrames(10), 10, 0, 0},
        {"a change of rate", Joined({Frames(k44k, 5), Frames(k48k, 5)}), 10},
        {"a Xing frame first", Joined({InformationFrame("Xing", 10, 11 * 417), Frames(k44k, 10)}), 10},
        {"an Info frame without counts first", Joined({InformationFrame("Info", 0, 0), Frames(k44k, 10)}),
         10},
        {"a second information frame",
         Joined({Frames(k44k, 5), InformationFrame("Xing", 5, 6 * 417), Frames(k44k, 5)}), 10},
        {"a first frame that junk follows", Joined({Frames(k44k, 1), Junk(50), Frames(k44k, 10)}), 11, -1,
         10},
        {"junk before and after", Joined({Junk(333), Frames(k44k, 10), Junk(300)}), 10},
    };
    TempFolder dir;
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const std::string path = dir.File("stream.mp3");
        WriteBytes(path, item.bytes);
        const Counts counts = CountFrames(path);
        EXPECT_EQ(counts.reader, item.frames);
        EXPECT_EQ(counts.report, item.frames);
        EXPECT_EQ(counts.index, item.index >= 0 ? item.index : item.frames);
        EXPECT_EQ(counts.play, item.play >= 0 ? item.play : item.frames);
    }
}

// What q2wav reports beside the count comes from the same frames: the junk passed over before,
// between and after them and the bytes a cut last frame lacks.
TEST(HeaderScan, TheReportAccountsForEveryByte) {
    struct Case {
        const char *name;
        Bytes bytes;
        int64_t junkBefore, junkInside, junkAfter;
        int32_t resyncs, cutBytesMissing;
    };
    const Bytes frame = Frames(k44k, 1);
    const Case cases[] = {
        {"junk before and after", Joined({Junk(333), Frames(k44k, 10), Junk(300)}), 333, 0, 300, 0, 0},
        {"a broken frame", Joined({Frames(k44k, 5), SilentFrames(kReservedRate, 417, 1), Frames(k44k, 5)}), 0,
         417, 0, 1, 0},
        {"a header alone at the end", Joined({Frames(k44k, 10), Bytes(frame.begin(), frame.begin() + 4)}), 0,
         0, 4, 0, 0},
        {"the last frame cut", Joined({Frames(k44k, 10), Bytes(frame.begin(), frame.begin() + 200)}), 0, 0, 0,
         0, 217},
        {"a first frame that junk follows", Joined({Frames(k44k, 1), Junk(50), Frames(k44k, 10)}), 0, 50, 0,
         1, 0},
    };
    TempFolder dir;
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const std::string path = dir.File("stream.mp3");
        WriteBytes(path, item.bytes);
        const q2wav::StreamScan scan = q2wav::ScanStream(path);
        EXPECT_EQ(scan.junkBefore, item.junkBefore);
        EXPECT_EQ(scan.junkInside, item.junkInside);
        EXPECT_EQ(scan.junkAfter, item.junkAfter);
        EXPECT_EQ(scan.resyncs, item.resyncs);
        EXPECT_EQ(scan.lastFrameCut, item.cutBytesMissing > 0);
        EXPECT_EQ(scan.cutBytesMissing, item.cutBytesMissing);
    }
}

} // namespace
