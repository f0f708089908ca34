// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"
#include "mpeginfo/mpeg_audio.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

// googletest builds a new fixture for each test, so every test starts with its own empty folder
// and an audio object that has no file yet.
class TagWrite : public ::testing::Test {
protected:
    // SetFileName also reads the tag, so a test sets its new values after this call, not before
    // it.
    QString Make(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        WriteAll(path, bytes);
        audio.SetFileName(path);
        return path;
    }
    // The setters change only the values in memory; the file stays as it is until WriteTag. Each
    // text fits its field, and the comment is short enough to leave room for the track.
    void Fill() {
        audio.SetTitle("New title");
        audio.SetArtist("New artist");
        audio.SetAlbum("New album");
        audio.SetYear("2024");
        audio.SetComment("New comment");
        audio.SetGenre(80);
        audio.SetTrack(12);
    }
    // After a successful WriteTag these values come from the file again, so this checks the
    // written bytes and not just what Fill stored.
    void ExpectFilled() {
        EXPECT_EQ(audio.Title(), "New title");
        EXPECT_EQ(audio.Artist(), "New artist");
        EXPECT_EQ(audio.Album(), "New album");
        EXPECT_EQ(audio.Year(), "2024");
        EXPECT_EQ(audio.Comment(), "New comment");
        EXPECT_EQ(audio.Genre(), 80);
        EXPECT_EQ(audio.GenreName(), "Unknown");
        EXPECT_EQ(audio.Track(), 12);
    }

    QTemporaryDir dir;
    TMPEGAudio audio;
    const QByteArray audioBytes = Frames(kMpeg1Layer3, 4);
};

// Title and genre differ from those Fill sets, so a value left over from the old tag would show.
Id3v1Fields OldTag() {
    Id3v1Fields f;
    f.Title = "Old";
    f.Genre = 1;
    return f;
}

TEST_F(TagWrite, ReplacingATagKeepsTheLengthAndTheAudio) {
    const QString path = Make("tagged.mp3", audioBytes + Tag(OldTag()));
    Fill();
    EXPECT_EQ(audio.WriteTag(), 0);
    const QByteArray after = ReadAll(path);
    // One tag's length, not two: the new tag went over the old one instead of behind it.
    EXPECT_EQ(after.size(), audioBytes.size() + 128);
    EXPECT_EQ(after.left(audioBytes.size()), audioBytes);
    ExpectFilled(); // rescanned from the file
    // The last two bytes of the 128-byte tag are the track (byte 126) and the genre (byte 127).
    EXPECT_EQ(static_cast<uint8_t>(after[after.size() - 2]), 12);
    EXPECT_EQ(static_cast<uint8_t>(after[after.size() - 1]), 80);
}

TEST_F(TagWrite, WritingToAFileWithoutATagAppendsOne) {
    const QString path = Make("bare.mp3", audioBytes);
    Fill();
    EXPECT_EQ(audio.WriteTag(), 0);
    const QByteArray after = ReadAll(path);
    EXPECT_EQ(after.size(), audioBytes.size() + 128);
    EXPECT_EQ(after.left(audioBytes.size()), audioBytes);
    EXPECT_TRUE(after.mid(audioBytes.size()).startsWith("TAG"));
    ExpectFilled();
}

TEST_F(TagWrite, TextsAreCutAndZeroFilled) {
    Make("cut.mp3", audioBytes);
    audio.SetTitle(QByteArray(40, 'T'));
    audio.SetYear("19999");
    audio.SetComment(QByteArray(30, 'c'));
    audio.SetTrack(0);
    // The cut is made by the setter, before anything is written; the same check after WriteTag
    // covers the bytes in the file.
    EXPECT_EQ(audio.Title(), QByteArray(30, 'T'));
    EXPECT_EQ(audio.Year(), "1999");
    ASSERT_EQ(audio.WriteTag(), 0);
    EXPECT_EQ(audio.Title(), QByteArray(30, 'T'));
    EXPECT_EQ(audio.Comment(), QByteArray(30, 'c')); // without a track the comment keeps all 30
    EXPECT_EQ(audio.Track(), 0);
    // The artist was not set, so it reads the same as for a file without a tag, although the file
    // now has one.
    EXPECT_EQ(audio.Artist(), "[notag]");
}

// With a track number the comment stops at byte 124 and byte 125 is zero, so the comment does
// not read back with the track's byte at its end, and readers that look for the zero find it.
TEST_F(TagWrite, CommentMakesRoomForTheTrack) {
    const QString path = Make("track.mp3", audioBytes);
    audio.SetComment(QByteArray(30, 'c'));
    audio.SetTrack(44); // the byte of ","
    ASSERT_EQ(audio.WriteTag(), 0);
    const QByteArray tag = ReadAll(path).right(128);
    // The comment field starts at 3 + 30 + 30 + 30 + 4 = 97, behind the mark, title, artist, album
    // and year; 28 bytes of it end at byte 124.
    EXPECT_EQ(tag.mid(97, 28), QByteArray(28, 'c'));
    EXPECT_EQ(tag[125], '\0');
    EXPECT_EQ(tag[126], ',');
    EXPECT_EQ(audio.Comment(), QByteArray(28, 'c'));
    EXPECT_EQ(audio.Track(), 44);
}

// A tag of the older layout (no zero in byte 125) has a 30-byte comment and no track: changing
// another field writes the comment back whole, and only a track set by the user shortens it.
TEST_F(TagWrite, OlderLayoutCommentSurvivesAWrite) {
    // Thirty different characters, so a lost or shifted byte would show. The "3" lands in byte 97
    // + 28 = 125, which is therefore not zero and marks the older layout.
    const QByteArray comment("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    QByteArray old = Tag(OldTag());
    old.replace(97, 30, comment);
    const QString path = Make("older.mp3", audioBytes + old);
    ASSERT_EQ(audio.Comment(), comment);
    // Byte 126 holds the comment's last character, "4", and must not be taken for track 52.
    ASSERT_EQ(audio.Track(), 0);
    audio.SetTitle("Changed");
    ASSERT_EQ(audio.WriteTag(), 0);
    EXPECT_EQ(ReadAll(path).right(128).mid(97, 30), comment);
    EXPECT_EQ(audio.Comment(), comment);
    EXPECT_EQ(audio.Track(), 0);

    audio.SetTrack(9);
    ASSERT_EQ(audio.WriteTag(), 0);
    const QByteArray tag = ReadAll(path).right(128);
    // The zero and the track replace the comment's last two characters, "3" and "4"; the first 28
    // stay.
    EXPECT_EQ(tag.mid(97, 30), comment.left(28) + '\0' + '\x09');
    EXPECT_EQ(audio.Comment(), comment.left(28));
    EXPECT_EQ(audio.Track(), 9);
}

TEST_F(TagWrite, LegacyCodePageBytesAreWrittenAsTheyAre) {
    const QString path = Make("big5.mp3", audioBytes);
    const QByteArray big5("\xA4\xA4\xA4\xE5\xBA\x71\xA6\xB1", 8); // 中文歌曲
    audio.SetTitle(big5);
    ASSERT_EQ(audio.WriteTag(), 0);
    EXPECT_EQ(audio.Title(), big5);
    // The title starts three bytes into the tag, behind "TAG".
    EXPECT_EQ(ReadAll(path).mid(audioBytes.size() + 3, 8), big5);
}

TEST_F(TagWrite, RemovingCutsTheTagOnly) {
    const QString path = Make("tagged.mp3", audioBytes + Tag(OldTag()));
    EXPECT_EQ(audio.RemoveTag(), 0);
    EXPECT_EQ(ReadAll(path), audioBytes);
    // Without a tag the title falls back to the file's name, which shows that RemoveTag scanned
    // the file again.
    EXPECT_EQ(audio.Title(), "tagged.mp3");

    // Nothing to remove: the file stays as it is.
    EXPECT_EQ(audio.RemoveTag(), 0);
    EXPECT_EQ(ReadAll(path), audioBytes);
    EXPECT_EQ(audio.Title(), "tagged.mp3");
}

TEST_F(TagWrite, RemovingAlsoCutsAnExtendedBlockBeforeTheTag) {
    QByteArray extended = QByteArray("TAG+") + QByteArray(223, 'x');
    // Four bytes of mark and 223 of filling make 227; with another size the block would not be
    // found in front of the tag.
    ASSERT_EQ(extended.size(), kExtendedTagSize);
    const QString path = Make("plus.mp3", audioBytes + extended + Tag(OldTag()));
    EXPECT_EQ(audio.RemoveTag(), 0);
    EXPECT_EQ(ReadAll(path), audioBytes);

    // An extended block without a tag after it is not a tag.
    Make("plus-only.mp3", audioBytes + extended);
    EXPECT_EQ(audio.RemoveTag(), 0);
    EXPECT_EQ(ReadAll(dir.filePath("plus-only.mp3")), audioBytes + extended);
}

TEST_F(TagWrite, WritingKeepsAnExtendedBlockInFront) {
    const QByteArray extended = QByteArray("TAG+") + QByteArray(223, 'x');
    const QString path = Make("plus.mp3", audioBytes + extended + Tag(OldTag()));
    Fill();
    ASSERT_EQ(audio.WriteTag(), 0);
    // Only the last 128 bytes may change, so everything in front of them is compared as one piece.
    EXPECT_EQ(ReadAll(path).left(audioBytes.size() + extended.size()), audioBytes + extended);
    ExpectFilled();
}

TEST_F(TagWrite, MissingFileIsNeitherWrittenNorCreated) {
    audio.SetFileName(dir.filePath("gone.mp3"));
    // -1 stands for a missing file and cannot be mistaken for a system error code, which is
    // positive.
    EXPECT_EQ(audio.WriteTag(), -1);
    EXPECT_EQ(audio.RemoveTag(), -1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone.mp3")));
}

TEST_F(TagWrite, UnwritablePlaceReportsTheSystemsCode) {
    const QString path = Make("song.mp3", audioBytes + Tag(OldTag()));
    ASSERT_TRUE(QFile::remove(path));
    // A folder under the song's name makes opening for writing fail even for root, whom permission
    // bits would not stop. The audio object still holds the path from Make.
    ASSERT_TRUE(QDir(dir.path()).mkdir("song.mp3"));
    EXPECT_EQ(audio.WriteTag(), EISDIR);
    EXPECT_EQ(audio.RemoveTag(), EISDIR);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// An append that runs out of room half way must not leave half a tag behind.
TEST_F(TagWrite, FailedAppendLeavesTheFileAsItWas) {
    const QString path = Make("full.mp3", audioBytes);
    Fill();
    // By default this signal ends the process when a write passes the size limit; ignored, it lets
    // the write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    // Room for 50 of the tag's 128 bytes, so the append starts and then fails. Only the soft limit
    // is lowered, because an ordinary process may raise that again.
    tight.rlim_cur = static_cast<rlim_t>(audioBytes.size() + 50);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int32_t code = audio.WriteTag();
    // The limit covers every file the process writes, so it is lifted before the checks, whose
    // failure could end the test early or write a report.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(code, EFBIG);
    // The bytes that did fit must have been cut off again by WriteTag.
    EXPECT_EQ(ReadAll(path), audioBytes);
    EXPECT_EQ(audio.Title(), "full.mp3"); // rescanned: still no tag
}

} // namespace
} // namespace kestrel
