// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"
#include "mpeginfo/mpeg_audio.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

// Each test gets its own folder and inspector, so a test that scans several files in turn also
// checks that nothing of the earlier scan is left over.
class Scan : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return dir.filePath(name); }
    QString Make(const QString &name, const QByteArray &bytes) {
        WriteAll(Path(name), bytes);
        return Path(name);
    }
    // Scans the file and returns the scan's code.
    int32_t Open(const QString &path) {
        // A handler set earlier may refer to local variables of a test, so it is dropped before
        // scanning. A test that needs its handler calls SetFileName directly instead.
        audio.SetYieldHandler(nullptr);
        // Naming the file already scans it but returns nothing; the second scan is there for its
        // code.
        audio.SetFileName(path);
        return audio.ReadFileInfo();
    }

    QTemporaryDir dir;
    TMPEGAudio audio;
};

TEST_F(Scan, FilesOfFiveBytesOrLessStayReset) {
    for (int size = 0; size <= 5; ++size) {
        SCOPED_TRACE(size);
        // Sizes up to 4 are a cut of the header, and size 5 adds one zero byte. Even a complete
        // header is not looked at in so short a file, which counts as no error but reports length
        // 0.
        EXPECT_EQ(Open(Make("short.mp3", HeaderBytes(kMpeg1Layer3).left(size).leftJustified(size, '\0'))), 0);
        EXPECT_FALSE(audio.IsValid());
        EXPECT_EQ(audio.FileLength(), 0);
        EXPECT_EQ(audio.FileStamp(), 0u);
        EXPECT_EQ(audio.Title(), "[notag]");
        // The year is a fixed field of four bytes, so its reset value is four blanks rather than
        // an empty text.
        EXPECT_EQ(audio.Year(), "    ");
        EXPECT_EQ(audio.Genre(), 255);
    }
}

TEST_F(Scan, MissingFileGivesMinusOneAndANotFoundTitle) {
    EXPECT_EQ(Open(Path("gone.mp3")), -1);
    EXPECT_EQ(audio.Title(), "[not found: gone.mp3]");
    EXPECT_FALSE(audio.IsValid());
    // The title is cut to the tag's 30 bytes.
    EXPECT_EQ(Open(Path("a-very-long-file-name-that-is-missing.mp3")), -1);
    // The opening "[not found: " takes 12 bytes, which leaves 18 for the name: the title ends in
    // "a-very-long-file-n", without the closing bracket.
    EXPECT_EQ(audio.Title(), QByteArray("[not found: a-very-long-file-name-that-is-missing.mp3]").left(30));
    // A path below a regular file cannot exist either.
    const QString file = Make("plain.mp3", Frames(kMpeg1Layer3, 3));
    // The system reports a different error here than for a missing name, yet the scan gives the
    // same -1.
    EXPECT_EQ(Open(file + "/inner.mp3"), -1);
}

TEST_F(Scan, DirectoryInThePlaceOfTheFileIsAnError) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp3"));
    // Errors other than a missing file come back as the system's own error number.
    EXPECT_EQ(Open(Path("folder.mp3")), EISDIR);
    EXPECT_FALSE(audio.IsValid());
}

TEST_F(Scan, ConfirmedFrameAtTheStartAndItsTag) {
    // The file is 4 * 417 + 128 = 1796 bytes long, which plays for a fraction of a second, so the
    // duration expected below is 0.
    const QByteArray bytes = Frames(kMpeg1Layer3, 4) + Tag(SampleTag());
    const QString path = Make("song.mp3", bytes);
    EXPECT_EQ(Open(path), 0);
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Version(), 1);
    EXPECT_EQ(audio.Layer(), 3);
    EXPECT_EQ(audio.VersionName(), "1.0");
    EXPECT_EQ(audio.LayerName(), "III");
    EXPECT_EQ(audio.ModeName(), "Joint-Stereo");
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_EQ(audio.BitRate(), 128);
    EXPECT_EQ(audio.FrameLength(), 417);
    EXPECT_EQ(audio.FileLength(), bytes.size());
    EXPECT_EQ(audio.Duration(), static_cast<uint32_t>(bytes.size() * 8 / 128000));
    EXPECT_EQ(audio.Title(), "Song");
    EXPECT_EQ(audio.Artist(), "ABC");
    EXPECT_EQ(audio.Album(), "Album");
    EXPECT_EQ(audio.Year(), "1999");
    EXPECT_EQ(audio.Comment(), "Note");
    EXPECT_EQ(audio.Genre(), 17);
    EXPECT_EQ(audio.GenreName(), "Rock");
    EXPECT_EQ(audio.Track(), 3);

    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // The stamp holds the modification time in whole seconds, cut to 32 bits, so the value from
    // stat is cut the same way before comparing.
    EXPECT_EQ(audio.FileStamp(), static_cast<uint32_t>(st.st_mtime));
    EXPECT_EQ(audio.FileDateTime().toSecsSinceEpoch(), st.st_mtime);
    EXPECT_EQ(audio.FileName(), QFileInfo(path).absoluteFilePath());
}

TEST_F(Scan, RelativeNamesAreExpandedToFullPaths) {
    Make("rel.mp3", Frames(kMpeg1Layer3, 3));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The folder "sub" does not exist, so the name has to be shortened as text before the file is
    // opened; the system could not follow it as written.
    Open("./sub/../rel.mp3");
    // The current folder belongs to the process and is put back before the checks.
    QDir::setCurrent(before);
    EXPECT_EQ(audio.FileName(), QDir(dir.path()).absoluteFilePath("rel.mp3"));
    EXPECT_TRUE(audio.IsValid());
}

// Paths are not cut to a fixed length: a deep folder is still found.
TEST_F(Scan, LongPathsAreKeptWhole) {
    QString folder = dir.path();
    // Six names of 50 characters with their slashes add 306 bytes, while each name stays within
    // the usual limit for a single one. The size check below guards this premise.
    for (int i = 0; i < 6; ++i)
        folder += "/" + QString(50, QChar(u'a' + i));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/song.mp3";
    ASSERT_GT(path.toUtf8().size(), 300);
    WriteAll(path, Frames(kMpeg1Layer3, 3));
    EXPECT_EQ(Open(path), 0);
    EXPECT_EQ(audio.FileName(), path);
    EXPECT_TRUE(audio.IsValid());
}

TEST_F(Scan, JunkAndFalseSyncWordsBeforeTheStreamAreSkipped) {
    // A false header at offset 10 (160 kbit/s) whose successor falls on zero bytes, then the
    // real 128 kbit/s stream at offset 34.
    QByteArray junk = QByteArray(10, 'x') + HeaderBytes(0xFFFBA064) + QByteArray(20, '\0');
    ASSERT_EQ(junk.size(), 34);
    EXPECT_EQ(Open(Make("junk.mp3", junk + Frames(kMpeg1Layer3, 5))), 0);
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.BitRate(), 128);
    EXPECT_EQ(audio.FrameLength(), 417);
}

TEST_F(Scan, VariableBitRateReportsTheSecondFrame) {
    // The frames start at 0, 417 and 939. A successor with another bit rate still confirms the
    // first frame, and the reported rate and length, 160 and 522, are those of the frame at 417.
    const QByteArray bytes = Frame(kMpeg1Layer3) + Frame(0xFFFBA064) + Frame(kMpeg1Layer3);
    Open(Make("vbr.mp3", bytes));
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.BitRate(), 160);
    EXPECT_EQ(audio.FrameLength(), 522);
    EXPECT_EQ(audio.Duration(), static_cast<uint32_t>(bytes.size() * 8 / 160000));
}

TEST_F(Scan, ASingleFrameIsNotConfirmed) {
    // The successor would start at byte 417, which is the end of the file.
    Open(Make("one.mp3", Frame(kMpeg1Layer3)));
    EXPECT_FALSE(audio.IsValid());
    EXPECT_EQ(audio.BitRate(), 0);
    // The successor's place holding a tag does not confirm it either; the tag is then not read.
    Open(Make("one-tagged.mp3", Frame(kMpeg1Layer3) + Tag(SampleTag())));
    EXPECT_FALSE(audio.IsValid());
    EXPECT_EQ(audio.Title(), "[notag]");
    // The length is kept though no stream was found, unlike for files of five bytes or less.
    EXPECT_GT(audio.FileLength(), 0);
}

TEST_F(Scan, MpegTwoStream) {
    Open(Make("lsf.mp3", Frames(kMpeg2Layer3, 3)));
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.VersionName(), "2.0");
    EXPECT_EQ(audio.SampleRate(), 24000);
    EXPECT_EQ(audio.BitRate(), 48);
    EXPECT_EQ(audio.ModeName(), "Single-Channel");
    // An MPEG-2 Layer III frame holds 576 samples, half of MPEG-1's: 72 * 48000 / 24000 = 144
    // bytes. The MPEG-1 factor of 144 would give 288 and miss the next header.
    EXPECT_EQ(audio.FrameLength(), 144);
}

TEST_F(Scan, TagTextsAreTrimmedAndOnlyAZeroBeforeByte126MakesATrack) {
    // A text ends at its first zero byte and then loses its trailing blanks, while leading blanks
    // stay. So "  Song  " reads as "  Song", and "Ab", a zero and "cd" read as "Ab".
    struct Case {
        const char *name;
        QByteArray raw;   // 30 bytes of the title field
        QByteArray title; // as read
    } const cases[] = {
        {"blanks", QByteArray("  Song  ").leftJustified(30, '\0'), "  Song"},
        {"zero inside", QByteArray("Ab\0cd", 5).leftJustified(30, ' '), "Ab"},
        {"blank padded", QByteArray("Song").leftJustified(30, ' '), "Song"},
        {"full", QByteArray(30, 'T'), QByteArray(30, 'T')},
        {"empty", QByteArray(30, '\0'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray tag = Tag(SampleTag());
        // The title field follows the three marker bytes, so the raw bytes replace positions 3 to
        // 32 and leave the rest of the tag alone.
        tag.replace(3, 30, c.raw);
        Open(Make("trim.mp3", Frames(kMpeg1Layer3, 3) + tag));
        EXPECT_EQ(audio.Title(), c.title);
    }

    // Comment in bytes 97-124, byte 125 zero, byte 126 the track.
    QByteArray tag = Tag(SampleTag());
    // The 28 bytes reach up to position 124, right before the zero that marks a track.
    tag.replace(97, 28, QByteArray(28, 'c'));
    tag[125] = '\0';
    tag[126] = 7;
    Open(Make("track.mp3", Frames(kMpeg1Layer3, 3) + tag));
    EXPECT_EQ(audio.Comment(), QByteArray(28, 'c'));
    EXPECT_EQ(audio.Track(), 7);

    // Without the zero in byte 125 the tag has no track and the comment all 30 bytes; a zero
    // track byte is no track either.
    struct TrackCase {
        const char *name;
        char byte125, byte126;
        QByteArray comment;
        int track;
    } const trackCases[] = {
        {"older layout", 'c', 'Z', QByteArray(29, 'c') + 'Z', 0},
        {"older layout, digits", '3', '4', QByteArray(28, 'c') + "34", 0},
        {"zero track byte", '\0', '\0', QByteArray(28, 'c'), 0},
        {"track", '\0', 1, QByteArray(28, 'c'), 1},
    };
    for (const TrackCase &c : trackCases) {
        SCOPED_TRACE(c.name);
        // The tag is carried over from the step above, so only these two bytes differ between the
        // cases. The letter Z would read as track 90 if byte 125 were not checked first.
        tag[125] = c.byte125;
        tag[126] = c.byte126;
        Open(Make("track.mp3", Frames(kMpeg1Layer3, 3) + tag));
        EXPECT_EQ(audio.Comment(), c.comment);
        EXPECT_EQ(audio.Track(), c.track);
    }

    // The year is its four raw bytes.
    tag.replace(93, 4, QByteArray("19\0 ", 4));
    Open(Make("track.mp3", Frames(kMpeg1Layer3, 3) + tag));
    EXPECT_EQ(audio.Year(), QByteArray("19\0 ", 4));
}

TEST_F(Scan, WithoutATagTheFileNameIsTheTitle) {
    Open(Make("no-tag-here.mp3", Frames(kMpeg1Layer3, 3)));
    EXPECT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Title(), "no-tag-here.mp3");
    EXPECT_EQ(audio.Artist(), "[notag]");

    QByteArray lower = Tag(SampleTag());
    // The marker is matched by case, so these 128 bytes are no tag and the file name, cut to 30
    // bytes, stands in for the title.
    lower.replace(0, 3, "tag");
    Open(Make("lower-case-marker-and-a-long-name.mp3", Frames(kMpeg1Layer3, 3) + lower));
    EXPECT_EQ(audio.Title(), QByteArray("lower-case-marker-and-a-long-name.mp3").left(30));
    EXPECT_EQ(audio.Genre(), 255);
}

TEST_F(Scan, GenresOutsideTheNamedOnesReadBackUnchanged) {
    // 0 and 79 are the ends of the named range, 80 is the first number past it, and 255 is also
    // the value a file without a tag gives.
    for (int genre : {0, 79, 80, 254, 255}) {
        SCOPED_TRACE(genre);
        Id3v1Fields f = SampleTag();
        f.Genre = static_cast<uint8_t>(genre);
        Open(Make("genre.mp3", Frames(kMpeg1Layer3, 3) + Tag(f)));
        EXPECT_EQ(audio.Genre(), genre);
        EXPECT_EQ(audio.GenreName(), genre == 0 ? "Blues" : genre == 79 ? "Hard Rock" : "Unknown");
    }
}

TEST_F(Scan, LeadingId3v2TagIsSkippedByItsDeclaredSize) {
    // The ID3v2 body holds a chain of MPEG-2 frames; skipping it finds the MPEG-1 stream.
    Open(Make("v2.mp3", Id3v2Tag(Frames(kMpeg2Layer3, 6)) + Frames(kMpeg1Layer3, 3)));
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Version(), 1);
    EXPECT_EQ(audio.BitRate(), 128);
}

TEST_F(Scan, PlayTimeCountsTheFramesNotTheFile) {
    // 5 s of frames (192 frames of 1152 samples at 44100 Hz play 5.015 s) behind a picture of a
    // mebibyte in an ID3 version 2 tag and before a mebibyte of junk and an ID3 version 1 tag;
    // the file length over the bit rate would say 136 s.
    const QByteArray picture(1 << 20, '\x11');
    Open(Make("picture.mp3", Id3v2Tag(picture) + Frames(kMpeg1Layer3, 192) + QByteArray(1 << 20, '\x22') +
                                 Tag(SampleTag())));
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Duration(), 5u);
    // Frames whose bit rate changes: the time of every frame counts, not the file at one rate.
    QByteArray mixed = Frames(kMpeg1Layer3, 100);
    for (int i = 0; i < 100; ++i)
        mixed += Frame(0xFFFBE064) + Frame(0xFFFB1064); // 320 and 32 kbit/s
    Open(Make("mixed.mp3", mixed));
    ASSERT_TRUE(audio.IsValid());
    // 300 frames of 1152 samples play 7.8 seconds, which gives 7. The file is 156500 bytes long,
    // and at the second frame's 128 kbit/s that would come to 9.
    EXPECT_EQ(audio.Duration(), static_cast<uint32_t>(300 * 1152 / 44100));
}

TEST_F(Scan, SearchStopsAFewMebibytesPastTheStart) {
    const int64_t limit = TMPEGAudio::kFrameSearchLimit;
    // All three frames, 1251 bytes together, lie before the limit.
    Open(Make("near.mp3", QByteArray(limit - 2000, '\0') + Frames(kMpeg1Layer3, 3)));
    EXPECT_TRUE(audio.IsValid());
    Open(Make("far.mp3", QByteArray(limit + 1000, '\0') + Frames(kMpeg1Layer3, 3)));
    EXPECT_FALSE(audio.IsValid());
    // The length comes from the file itself, so it covers the part that was not searched.
    EXPECT_EQ(audio.FileLength(), limit + 1000 + 3 * 417);
    // The limit counts from the end of a leading ID3v2 tag.
    Open(Make("big-v2.mp3",
              Id3v2Tag(QByteArray(limit, '\0')) + QByteArray(1000, '\0') + Frames(kMpeg1Layer3, 3)));
    EXPECT_TRUE(audio.IsValid());
}

TEST_F(Scan, LargeFileWithoutFramesIsSearchedOnlyUpToTheLimit) {
    const QString path = Path("huge.bin");
    WriteAll(path, QByteArray());
    // Growing the file this way gives 256 MiB of zeros without writing them, so the test stays
    // quick and needs hardly any disk space.
    ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 256LL * 1024 * 1024), 0); // sparse zeros
    int yields = 0;
    audio.SetFileName(QString());
    // The handler has to be in place before the file is named, since naming starts the search. It
    // counts into a local variable, which must outlive the scan.
    audio.SetYieldHandler([&] { ++yields; });
    audio.SetFileName(path);
    EXPECT_FALSE(audio.IsValid());
    EXPECT_EQ(audio.FileLength(), 256LL * 1024 * 1024);
    EXPECT_GT(yields, 0);
    // One yield comes at each interval of the search, so the count shows how far it went. Going
    // through the whole file would exceed this bound many times over.
    EXPECT_LE(yields, TMPEGAudio::kFrameSearchLimit / TMPEGAudio::kYieldInterval + 1);
}

TEST_F(Scan, EventsDuringTheSearchCannotStartANestedOperation) {
    // The other file is an MPEG-2 stream, so the version checked at the end tells which of the two
    // was scanned.
    const QString other = Make("other.mp3", Frames(kMpeg2Layer3, 3));
    const QString path =
        Make("slow.mp3", QByteArray(5000, '\0') + Frames(kMpeg1Layer3, 3) + Tag(SampleTag()));
    // The copy shows later that the refused tag calls left the file untouched.
    const QByteArray before = ReadAll(path);
    int yields = 0;
    audio.SetYieldHandler([&] {
        ++yields;
        EXPECT_TRUE(audio.IsBusy());
        EXPECT_EQ(audio.ReadFileInfo(), TMPEGAudio::kBusy);
        EXPECT_EQ(audio.WriteTag(), TMPEGAudio::kBusy);
        EXPECT_EQ(audio.RemoveTag(), TMPEGAudio::kBusy);
        // This call returns no code. That it was ignored is seen from the file name after the
        // scan.
        audio.SetFileName(other);
    });
    audio.SetFileName(path);
    EXPECT_FALSE(audio.IsBusy());
    // The division drops the rest: 5000 / 300 is 16, and 16 * 300 = 4800 is the last position
    // before the frames at 5000.
    EXPECT_EQ(yields, 5000 / 300); // positions 300, 600, ..., 4800
    EXPECT_EQ(audio.FileName(), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Version(), 1);
    EXPECT_EQ(audio.Title(), "Song");
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(Scan, StreamMadeByLame) {
    const QString path = MakeLameFile(dir, "lame.mp3",
                                      {"-b", "128", "--id3v1-only", "--tt", "Song", "--ta", "ABC", "--tl",
                                       "Album", "--ty", "2001", "--tn", "5", "--tg", "Rock"});
    // An empty path stands for a missing or failing tool, which should not count as a failure of
    // the scan.
    if (path.isEmpty()) GTEST_SKIP() << "sox or lame is not installed";
    EXPECT_EQ(Open(path), 0);
    ASSERT_TRUE(audio.IsValid());
    EXPECT_EQ(audio.Version(), 1);
    EXPECT_EQ(audio.Layer(), 3);
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_EQ(audio.BitRate(), 128);
    EXPECT_EQ(audio.Duration(), 2u) << "the 2 s tone";
    EXPECT_EQ(audio.Title(), "Song");
    EXPECT_EQ(audio.Artist(), "ABC");
    EXPECT_EQ(audio.Album(), "Album");
    EXPECT_EQ(audio.Year(), "2001");
    EXPECT_EQ(audio.Track(), 5);
    EXPECT_EQ(audio.Genre(), 17);
}

TEST_F(Scan, VariableBitRateStreamsTakeTheirPlayTimeFromAllFrames) {
    // A loud burst and then a quiet tone: the second frame's bit rate is far above the average.
    // Without an information frame the frames are counted; with one its count is used, and
    // a trailing APE tag does not make that count suspect.
    const QList<QStringList> signal = {{"0.5", "whitenoise"}, {"29.5", "sine", "440", "vol", "0.3"}};
    // With -t lame leaves out the information frame, so this file makes the scan count the frames,
    // while the tagged one offers it a ready count.
    const QString bare = MakeLameFile(dir, "bare.mp3", signal, {"-V2", "-t"});
    const QString tagged = MakeLameFile(dir, "tagged.mp3", signal, {"-V2"});
    if (bare.isEmpty() || tagged.isEmpty()) GTEST_SKIP() << "sox or lame is not installed";
    for (const QString &path : {bare, tagged}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Open(path), 0);
        ASSERT_TRUE(audio.IsValid());
        // The play time from the second frame's bit rate must differ from the true one, or the
        // check for 30 seconds below would also pass with that simpler sum.
        EXPECT_NE(audio.Duration(), static_cast<uint32_t>(audio.FileLength() * 8 / (audio.BitRate() * 1000)))
            << "the test needs a second frame far from the average bit rate";
        EXPECT_EQ(audio.Duration(), 30u);
    }
    QByteArray ape("APETAGEX\xD0\x07\0\0", 12);
    const QByteArray item(60 * 1024, '\x33');
    QByteArray withApe = ReadAll(tagged) + item;
    // An APE tag's size covers its items and the 32-byte footer but no header: 61440 + 32 = 61472.
    // The footer is built from 12 + 4 + 8 + 8 bytes.
    const qint32 size = item.size() + 32;
    // The size is copied as it lies in memory, which matches the tag's low-byte-first order on
    // little-endian machines.
    withApe += ape + QByteArray(reinterpret_cast<const char *>(&size), 4) +
               QByteArray("\x01\0\0\0\0\0\0\0", 8) + QByteArray(8, '\0');
    Open(Make("ape.mp3", withApe));
    EXPECT_EQ(audio.Duration(), 30u);
}

} // namespace
} // namespace kestrel
