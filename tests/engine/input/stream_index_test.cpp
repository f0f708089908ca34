// SPDX-License-Identifier: MIT
// The pass over the frame headers at open on files of gigabytes: seeks that find no frame where
// they land, and files without any frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "stream_fixtures.h"

using namespace q2test;

namespace {

TEST(StreamIndex, ASeekIntoZerosWithoutFramesChangesNothing) {
    // A few frames, then a gigabyte of zeros (a sparse file): the estimate alone would put
    // frames there, and a seek would search the whole of it.
    TempDir dir;
    const uint32_t word = HeaderWord({Mpeg1, 3, 9, 0});
    const std::string path = dir.Write("zeros.mp3", MakeFrames(word, 40));
    std::filesystem::resize_file(path, uint64_t(1) << 30);
    OpenedStream s(path);
    auto &in = *s.stream;
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    ASSERT_EQ(s.Read(), FrameRead::Frame);
    const int64_t second = in.Buffers().Offset();
    for (int32_t ms : {60000, 1000000, 20000000}) {
        EXPECT_FALSE(in.SeekMs(ms)) << ms;
        EXPECT_EQ(s.context.FrameCounter.load(), 0u) << "the counter is left as it was";
    }
    ASSERT_EQ(s.Read(), FrameRead::Frame) << "the stream goes on from where it was";
    EXPECT_EQ(in.Buffers().Offset(), second + FrameLengthOf(word));
    EXPECT_TRUE(in.SeekMs(500));
}

TEST(StreamIndex, AFileOfZerosEndsCleanly) {
    TempDir dir;
    const std::string path = dir.Write("zeros.mp3", Bytes(1024, 0));
    std::filesystem::resize_file(path, uint64_t(1) << 30);
    OpenedStream s(path);
    int zeros = 0;
    EXPECT_TRUE(ReadAll(s, &zeros, 20000).empty());
    EXPECT_EQ(s.Read(), FrameRead::End) << "the data ends: no call finds a frame";
    EXPECT_FALSE(s.stream->SeekMs(1000));
}

} // namespace
