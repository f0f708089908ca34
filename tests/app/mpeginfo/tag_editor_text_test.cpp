// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"
#include "mpeginfo/locale_text.h"
#include "mpeginfo/tag_editor_text.h"

#include <cmath>
#include <gtest/gtest.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

TEST(TagEditorText, TrackBoxIsTheLowByteOfADecimalNumber) {
    const struct {
        const char *text;
        // Numbers wrap at 256: 300 - 256 = 44, 256 gives 0 and -1 gives 255. Text that is no
        // decimal number gives 0, and so does 0x10, which is not taken as hexadecimal.
        int track;
    } cases[] = {{"7", 7},    {" 7 ", 7}, {"300", 44}, {"256", 0},
                 {"-1", 255}, {"abc", 0}, {"", 0},     {"0x10", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TrackFromText(c.text), c.track) << c.text;
}

TEST(TagEditorText, GenreEntries) {
    const QStringList entries = GenreListEntries();
    ASSERT_EQ(entries.size(), 81);
    EXPECT_EQ(entries[17], "Rock");
    EXPECT_EQ(entries[80], "Unknown");
    EXPECT_EQ(GenreEntryFor(17), 17);
    EXPECT_EQ(GenreEntryFor(80), 80);
    // Genre bytes 80 and 255 both show as the last entry, but that entry, like an index of -1,
    // goes back as 255. A byte of 80 therefore does not survive the trip through the list.
    EXPECT_EQ(GenreEntryFor(255), 80);
    EXPECT_EQ(GenreForEntry(17), 17);
    EXPECT_EQ(GenreForEntry(80), 255);
    EXPECT_EQ(GenreForEntry(-1), 255);
}

TEST(TagEditorText, PatternsAndPathParts) {
    EXPECT_TRUE(IsFilePattern(""));
    EXPECT_TRUE(IsFilePattern("/music/*.mp?"));
    EXPECT_FALSE(IsFilePattern("/music/song.mp3"));
    // The folder part keeps its closing slash, and is empty when the pattern has no slash at all.
    EXPECT_EQ(FolderPart("/music/albums/*.mp?"), "/music/albums/");
    EXPECT_EQ(FolderPart("*.mp?"), "");
    EXPECT_EQ(NamePart("/music/song.mp3"), "song.mp3");
}

TEST(TagEditorText, MegabytesWithDigitsOnlyWhereTheNumberHasThem) {
    const QLocale c = QLocale::c();
    // Rounding comes before the zeros are dropped: 3.96 becomes 4.0 and then 4, and 0.04 becomes
    // 0.0 and then an empty text. A zero before the point goes too, so 0.5 reads .5. The value
    // 12.25 is exact in binary, so its case fixes that a half rounds up.
    const struct {
        double value;
        const char *text;
    } cases[] = {{3.43, "3.4"}, {3.0, "3"}, {3.96, "4"}, {0.5, ".5"}, {0.04, ""}, {0.0, ""}, {12.25, "12.3"}};
    for (const auto &t : cases)
        EXPECT_EQ(SparseOneDecimal(t.value, c), t.text) << t.value;
    EXPECT_EQ(SparseOneDecimal(3.43, QLocale(QLocale::German)), "3,4");
}

// The file's length in megabytes is a figure whatever the size: one decimal at most, and two for
// a file too small for a tenth (which once showed "48900 (MB)").
TEST(TagEditorText, FileSizeLineAlwaysHasAFigure) {
    struct Case {
        qint64 bytes;
        const char *line;
    };
    // A megabyte is 1048576 bytes here: 3600000 / 1048576 = 3.43, shown as 3.4. 48900 bytes are
    // 0.047, which one decimal would turn into nothing, so two are used and give 0.05. 2000 bytes
    // are 0.002 and still show 0.01, the smallest figure.
    const Case cases[] = {{48900, "檔案長度: 48900 (0.05MB)"},
                          {2000, "檔案長度: 2000 (0.01MB)"},
                          {600000, "檔案長度: 600000 (.6MB)"},
                          {3600000, "檔案長度: 3600000 (3.4MB)"}};
    QTemporaryDir dir;
    const QByteArray frames = Frames(kMpeg1Layer3, 4);
    for (const Case &item : cases) {
        SCOPED_TRACE(item.bytes);
        // Four frames take 4 * 417 = 1668 bytes and zeros fill the rest, so each size in the table
        // must be at least that.
        WriteAll(dir.filePath("song.mp3"), frames + QByteArray(item.bytes - frames.size(), '\0'));
        TMPEGAudio audio;
        audio.SetFileName(dir.filePath("song.mp3"));
        EXPECT_EQ(FileInfoLines(audio, QLocale::c())[0], QString::fromUtf8(item.line));
    }
}

TEST(TagEditorText, PlayTimeLineCountsHours) {
    QTemporaryDir dir;
    // 4000 seconds at 128 kbit/s: 153125 frames of 1152 samples at 44100 Hz.
    const QByteArray frames = Frames(kMpeg1Layer3, 153125);
    // The unpadded frames take 153125 * 417 = 63853125 bytes. Zeros bring the file to 64000000,
    // which is what 4000 seconds at 16000 bytes a second take, so the length and the frame count
    // agree on the play time.
    WriteAll(dir.filePath("long.mp3"), frames + QByteArray(64000000 - frames.size(), '\0'));
    TMPEGAudio audio;
    audio.SetFileName(dir.filePath("long.mp3"));
    ASSERT_EQ(audio.Duration(), 4000u);
    const QStringList lines = FileInfoLines(audio, QLocale::c());
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "檔案長度: 64000000 (61MB)");
    // 4000 seconds are 3600 + 6 * 60 + 40, hence 01:06:40.
    EXPECT_EQ(lines[1], "歌曲長度: 01:06:40 (4000 秒)");
    EXPECT_EQ(audio.FlagText(TMPEGAudio::TFlag::Valid, "valid", "not valid"), "valid");
    EXPECT_EQ(audio.FlagText(TMPEGAudio::TFlag::Original, "original", "copy"), "original");
    EXPECT_EQ(audio.FlagText(TMPEGAudio::TFlag::Copyright, "(c)", "free"), "free");
    EXPECT_EQ(audio.FlagText(TMPEGAudio::TFlag::ErrorProtection, "CRC", "no CRC"), "no CRC");
    EXPECT_EQ(audio.FlagText(TMPEGAudio::TFlag::Selected, "selected", "not selected"), "not selected");
}

TEST(TagEditorText, UneditedBoxesKeepTheirBytes) {
    QTemporaryDir dir;
    Id3v1Fields f = SampleTag();
    f.Title = QByteArray("\xA4\xA4\xFF", 3); // 中 and a byte that is no Big5 character
    WriteAll(dir.filePath("s.mp3"), Frames(kMpeg1Layer3, 3) + Tag(f));
    TMPEGAudio audio;
    audio.SetFileName(dir.filePath("s.mp3"));
    const LoadedTag loaded = LoadedTagOf(audio);
    EXPECT_EQ(loaded.Texts.Title, QString::fromUtf8("中\uFFFD"));

    TagTexts edited = loaded.Texts;
    edited.Artist = QString::fromUtf8("歌手");
    // Only the artist differs from what was loaded. The title must be recognised as unedited and
    // its bytes left alone, because encoding its text again would meet U+FFFD, which Big5 cannot
    // hold.
    EXPECT_FALSE(ApplyTagTexts(audio, edited, loaded).has_value());
    EXPECT_EQ(audio.Title(), QByteArray("\xA4\xA4\xFF", 3));
    EXPECT_EQ(audio.Artist(), QByteArray("\xBA\x71\xA4\xE2", 4));

    // Editing the title with the replacement character in it is refused, and nothing changes.
    edited.Title += "x";
    // This change could be stored by itself. It is made together with the bad title so that the
    // album check below shows that a refusal applies none of the fields.
    edited.Album = "Changed";
    const std::optional<QString> refused = ApplyTagTexts(audio, edited, loaded);
    ASSERT_TRUE(refused.has_value());
    // The refusal carries the text that could not be encoded, here the replacement character alone
    // and not the added x.
    EXPECT_EQ(*refused, QString::fromUtf8("\uFFFD"));
    EXPECT_EQ(audio.Album(), "Album");
}

TEST(TagEditorText, PlayTimeLineOfAVariableBitRateStreamWithoutInformationFrame) {
    // What the tag editor shows: its file facts come from the inspector's pass over the frames.
    QTemporaryDir dir;
    // The pieces last 0.5 + 29.5 = 30 seconds. The -t option makes lame leave out its information
    // frame, so the time has to come from the frames themselves. The loud start takes a high bit
    // rate, and a length worked out from an early frame's rate would come out too short.
    const QString path = MakeLameFile(
        dir, "vbr.mp3", {{"0.5", "whitenoise"}, {"29.5", "sine", "440", "vol", "0.3"}}, {"-V2", "-t"});
    if (path.isEmpty()) GTEST_SKIP() << "sox or lame is not installed";
    TMPEGAudio audio;
    audio.SetFileName(path);
    ASSERT_TRUE(audio.IsValid());
    const QStringList lines = FileInfoLines(audio, QLocale::c());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QString::fromUtf8("歌曲長度: 00:00:30 (30 秒)"));
}

TEST(TagEditorText, BitRateLineOfAVariableRateStreamIsItsAverage) {
    // lame -V 2 over a loud burst: the second frame runs far above the stream's average, which
    // is what the memo shows, marked VBR; a constant rate stream keeps its one rate.
    QTemporaryDir dir;
    const QString vbr =
        MakeLameFile(dir, "vbr.mp3", {{"0.5", "whitenoise"}, {"29.5", "sine", "440", "vol", "0.3"}}, {"-V2"});
    const QString cbr = MakeLameFile(dir, "cbr.mp3", {"-b", "160"});
    if (vbr.isEmpty() || cbr.isEmpty()) GTEST_SKIP() << "sox or lame is not installed";
    TMPEGAudio audio;
    audio.SetFileName(vbr);
    ASSERT_TRUE(audio.IsValid());
    EXPECT_TRUE(audio.VariableBitRate());
    // The expected average is the file's bits over the 30 seconds of signal, in thousands. The
    // tolerance of 1 below leaves room for rounding and for the little the encoder adds.
    const int fileKbps = int(std::lround(audio.FileLength() * 8.0 / 30.0 / 1000.0));
    EXPECT_NEAR(audio.AverageBitRate(), fileKbps, 1);
    EXPECT_GT(audio.BitRate(), audio.AverageBitRate() + 50) << "the fixture's second frame is far above";
    EXPECT_EQ(FileInfoLines(audio, QLocale::c())[5],
              QStringLiteral("位元等級: VBR %1kbps").arg(audio.AverageBitRate()));
    // The same inspector is used again, so this also checks that the variable rate mark of the
    // first file does not carry over to the second.
    audio.SetFileName(cbr);
    ASSERT_TRUE(audio.IsValid());
    EXPECT_FALSE(audio.VariableBitRate());
    EXPECT_EQ(FileInfoLines(audio, QLocale::c())[5], QStringLiteral("位元等級: 160kbps"));
}

} // namespace
} // namespace kestrel
