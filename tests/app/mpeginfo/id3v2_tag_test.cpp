// SPDX-License-Identifier: MIT
// ID3 version 2 reading of the three versions, and the version 2.4 write through a checked copy:
// the audio and the version 1 tag stay byte for byte, and a full disk, a file-size limit or a
// read-only folder or file leave the file as it was.
#include "mpeg_fixtures.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/mpeg_audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

QByteArray BigEndian(uint32_t value, int bytes, bool syncsafe) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(syncsafe ? (value >> (7 * i)) & 0x7F : (value >> (8 * i)) & 0xFF);
    return out;
}

// One frame of a tag of the given major version (2.2 has three-letter names).
QByteArray Frame(int version, const char *id, const QByteArray &payload) {
    if (version == 2) return QByteArray(id, 3) + BigEndian(uint32_t(payload.size()), 3, false) + payload;
    return QByteArray(id, 4) + BigEndian(uint32_t(payload.size()), 4, version == 4) + QByteArray(2, '\0') +
           payload;
}

QByteArray Encoded(int version, const QString &text) {
    if (version == 2) return QByteArray(1, '\0') + text.toLatin1(); // Latin-1
    if (version == 3) {                                             // UTF-16 with a byte order mark
        QByteArray bytes("\x01\xFF\xFE", 3);
        for (QChar c : text)
            bytes += static_cast<char>(c.unicode() & 0xFF), bytes += static_cast<char>(c.unicode() >> 8);
        return bytes;
    }
    return QByteArray(1, '\x03') + text.toUtf8(); // UTF-8
}

QByteArray TagOf(int version, const Id3v2Texts &t) {
    const bool v2 = version == 2;
    QByteArray body =
        Frame(version, v2 ? "TT2" : "TIT2", Encoded(version, t.Title)) +
        Frame(version, v2 ? "TP1" : "TPE1", Encoded(version, t.Artist)) +
        Frame(version, v2 ? "TAL" : "TALB", Encoded(version, t.Album)) +
        Frame(version, v2 ? "TYE" : (version == 4 ? "TDRC" : "TYER"), Encoded(version, t.Year)) +
        Frame(version, v2 ? "TRK" : "TRCK", Encoded(version, QString::number(t.Track))) +
        Frame(version, v2 ? "TCO" : "TCON", Encoded(version, "(17)")) +
        Frame(version, v2 ? "COM" : "COMM",
              Encoded(version, QString()).left(1) + "eng" +
                  (version == 3 ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray(1, '\0')) +
                  Encoded(version, t.Comment).mid(1));
    body += QByteArray(64, '\0'); // padding
    return "ID3" + QByteArray(1, char(version)) + QByteArray(2, '\0') +
           BigEndian(uint32_t(body.size()), 4, true) + body;
}

Id3v2Texts Sample(bool latinOnly) {
    Id3v2Texts t;
    t.Title = latinOnly ? QStringLiteral("Caf\u00e9 Song") : QStringLiteral("月亮代表我的心");
    t.Artist = latinOnly ? QStringLiteral("Band") : QStringLiteral("群星");
    t.Album = latinOnly ? QStringLiteral("Album") : QStringLiteral("經典老歌");
    t.Year = QStringLiteral("1977");
    t.Comment = latinOnly ? QStringLiteral("Note") : QStringLiteral("註解");
    t.Genre = QStringLiteral("Rock");
    t.Track = 7;
    return t;
}

TEST(Id3v2Read, EveryVersionGivesTheSevenFields) {
    const QByteArray audio = Frames(kMpeg1Layer3, 4);
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        const Id3v2Texts expected = Sample(version == 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("song.mp3");
        WriteAll(path, TagOf(version, expected) + audio + Tag(SampleTag()));
        TMPEGAudio inspector;
        inspector.SetFileName(path);
        EXPECT_TRUE(inspector.IsValid()); // the frames after the tag are found
        EXPECT_EQ(inspector.Id3v2().MajorVersion, version);
        EXPECT_EQ(inspector.Id3v2().Texts, expected);
        EXPECT_EQ(inspector.Title(), "Song"); // the version 1 tag beside it
    }
}

TEST(Id3v2Read, FilesWithoutAUsableTagHaveNone) {
    const QByteArray audio = Frames(kMpeg1Layer3, 4);
    const QByteArray cases[] = {
        audio,                // no tag
        QByteArray("ID3", 3), // cut in its header
    };
    for (const QByteArray &bytes : cases) {
        QTemporaryDir dir;
        WriteAll(dir.filePath("x.mp3"), bytes);
        EXPECT_FALSE(ReadId3v2Tag(dir.filePath("x.mp3")).Present());
    }
    // A tag of garbage frames is a tag without texts.
    QTemporaryDir dir;
    WriteAll(dir.filePath("g.mp3"),
             QByteArray("ID3\x04\0\0\0\0\x02\0", 10) + QByteArray(256, '\xFF') + audio);
    EXPECT_EQ(ReadId3v2Tag(dir.filePath("g.mp3")).Texts, Id3v2Texts{});
    // So is one declaring 256 MiB over two frames.
    WriteAll(dir.filePath("l.mp3"), QByteArray("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10) + audio);
    EXPECT_EQ(ReadId3v2Tag(dir.filePath("l.mp3")).Texts, Id3v2Texts{});
    EXPECT_FALSE(ReadId3v2Tag(QDir::tempPath()).Present()); // a folder
    EXPECT_FALSE(ReadId3v2Tag("/nonexistent/x.mp3").Present());
}

// A tag whose declared size runs past the end of the file is read as far as the file goes, as
// TagLib reads it when it writes the file, and not taken as too large to read.
TEST(Id3v2Read, ASizePastTheEndOfTheFileReadsWhatIsThere) {
    QByteArray tag = TagOf(4, Sample(false));
    tag.replace(6, 4, QByteArray("\x54\x43\x52\x63", 4)); // 176 MB declared
    const QByteArray bytes = tag + Frames(kMpeg1Layer3, 2);
    QTemporaryDir dir;
    WriteAll(dir.filePath("long.mp3"), bytes);
    const Id3v2Fields fromFile = ReadId3v2Tag(dir.filePath("long.mp3"));
    EXPECT_EQ(fromFile.MajorVersion, ParseId3v2Tag(bytes).MajorVersion);
    EXPECT_EQ(fromFile.Texts, ParseId3v2Tag(bytes).Texts);
    EXPECT_EQ(fromFile.Texts.Title, Sample(false).Title);
}

// An empty tag of an unknown version followed by a cut 2.2 tag (found by fuzzing): the file's
// tag is the empty one, read from the bytes as from the file (the frame search also starts
// after it).
TEST(Id3v2Read, OnlyTheLeadingTagIsRead) {
    const QByteArray bytes("\x49\x44\x33\x2B\x00\x00\x00\x00\x00\x00\x49\x44\x33\x02\x00\x00\x00\x65\x54\x50"
                           "\x31\x00\x00\x07\x00\x05\x55\x00\x00\x28\x31\x37\x29\x43\x4F\x4D\x00\x00\x09\x00"
                           "\x49\x44\x33\x04\x00\x00\x65\x6E\x67\x00\xFF\xE3\x6E\x6F\x74\x65\x00\x00\x00\x00",
                           60);
    QTemporaryDir dir;
    WriteAll(dir.filePath("two.mp3"), bytes);
    EXPECT_EQ(ParseId3v2Tag(bytes).MajorVersion, ReadId3v2Tag(dir.filePath("two.mp3")).MajorVersion);
    EXPECT_EQ(ParseId3v2Tag(bytes).Texts, Id3v2Texts{});
    EXPECT_EQ(ReadId3v2Tag(dir.filePath("two.mp3")).Texts, Id3v2Texts{});
}

class Id3v2Write : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The bytes after the leading tag: audio and trailing tags.
    static QByteArray AfterLeadingTag(const QByteArray &file) {
        return file.mid(LeadingId3v2Size(file.left(10)));
    }

    QStringList Entries(const QString &folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    const QByteArray audio = Frames(kMpeg1Layer3, 40);
};

TEST_F(Id3v2Write, OnlyTheLeadingTagChanges) {
    const QByteArray originals[] = {
        audio + Tag(SampleTag()),                           // no version 2 tag yet
        TagOf(3, Sample(false)) + audio + Tag(SampleTag()), // a 2.3 tag in UTF-16
        TagOf(2, Sample(true)) + audio,                     // a 2.2 tag, no version 1 tag
    };
    Id3v2Texts texts = Sample(false);
    texts.Title = QStringLiteral("新的標題 ünïcode");
    texts.Track = 12;
    for (const QByteArray &original : originals) {
        const QString path = dir.filePath("song.mp3");
        WriteAll(path, original);
        ASSERT_EQ(::chmod(QFile::encodeName(path), 0640), 0);
        // Another user's file keeps its owner where we may give it (as root).
        const bool mayChown = ::geteuid() == 0 && ::chown(QFile::encodeName(path), 1234, 1234) == 0;
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path), times, 0), 0);

        ASSERT_EQ(WriteId3v24Tag(path, texts), 0);
        const QByteArray after = ReadAll(path);
        EXPECT_EQ(AfterLeadingTag(after), AfterLeadingTag(original)); // audio and version 1 tag
        const Id3v2Fields read = ReadId3v2Tag(path);
        EXPECT_EQ(read.MajorVersion, 4);
        EXPECT_EQ(read.Texts, texts);
        // Every text frame says UTF-8 (encoding byte 3).
        const qsizetype title = after.indexOf("TIT2");
        ASSERT_GE(title, 0);
        EXPECT_EQ(after[title + 10], '\x03');
        EXPECT_GE(after.indexOf(QStringLiteral("新的標題").toUtf8()), 0);

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (mayChown) {
            EXPECT_EQ(st.st_uid, 1234u);
        }
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(Entries(dir.path()), QStringList{"song.mp3"}); // no copy left behind
        QFile::remove(path);
    }
}

TEST_F(Id3v2Write, ThroughTheInspectorKeepsTheVersion1Tag) {
    const QString path = dir.filePath("song.mp3");
    WriteAll(path, audio + Tag(SampleTag()));
    TMPEGAudio inspector;
    inspector.SetFileName(path);
    ASSERT_FALSE(inspector.Id3v2().Present());
    EXPECT_EQ(inspector.WriteId3v24(Sample(false)), 0);
    EXPECT_EQ(inspector.Id3v2().MajorVersion, 4); // rescanned
    EXPECT_EQ(inspector.Id3v2().Texts, Sample(false));
    EXPECT_EQ(inspector.Title(), "Song");
    EXPECT_TRUE(inspector.IsValid());
}

TEST_F(Id3v2Write, RefusedWritesLeaveTheFileAsItWas) {
    const QString path = dir.filePath("ro.mp3");
    const QByteArray original = TagOf(3, Sample(true)) + audio + Tag(SampleTag());
    WriteAll(path, original);
    ASSERT_EQ(::chmod(QFile::encodeName(path), 0444), 0);
    EXPECT_EQ(WriteId3v24Tag(path, Sample(false)), EACCES);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(WriteId3v24Tag(dir.filePath("missing.mp3"), Sample(false)), ENOENT);
    EXPECT_EQ(WriteId3v24Tag(dir.path(), Sample(false)), EINVAL); // a folder
    EXPECT_EQ(Entries(dir.path()), QStringList{"ro.mp3"});
}

// A small file system of its own; needs the right to mount (root), else the test is skipped.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &where, const char *options) : path_(where) {
        QDir().mkpath(where);
        mounted_ = ::mount("tmpfs", QFile::encodeName(where), "tmpfs", 0, options) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(QFile::encodeName(path_), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    bool RemountReadOnly() {
        return ::mount("tmpfs", QFile::encodeName(path_), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString path_;
    bool mounted_ = false;
};

// Fills the file system, then frees `pages` pages of the filler again.
void FillLeaving(const QString &folder, int pages) {
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    const qint64 size = QFileInfo(filler).size();
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, size - qint64(pages) * 4096)));
}

TEST_F(Id3v2Write, AFullDiskFailsSafely) {
    // Room for less than the copy, for the copy but not its larger tag, and for both.
    struct Case {
        const char *name;
        int extraPages;
        bool succeeds;
    } cases[] = {{"copy", -2, false}, {"tag", 0, false}, {"room", 8, true}};
    const QByteArray original = TagOf(3, Sample(true)) + audio + Tag(SampleTag()); // ~17 KB
    const int copyPages = int((original.size() + 4095) / 4096);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(c.name);
        SmallFileSystem fs(root, "size=256k");
        if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
        const QString path = root + "/song.mp3";
        WriteAll(path, original);
        FillLeaving(root, copyPages + c.extraPages);
        Id3v2Texts texts = Sample(false);
        texts.Comment = QString(3000, QChar(0x6587)); // a tag larger than the old one with its padding
        const int code = WriteId3v24Tag(path, texts);
        if (c.succeeds) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(AfterLeadingTag(ReadAll(path)), AfterLeadingTag(original));
        } else {
            EXPECT_NE(code, 0);
            EXPECT_EQ(ReadAll(path), original);
        }
        EXPECT_EQ(Entries(root), (QStringList{"filler", "song.mp3"}));
    }
}

TEST_F(Id3v2Write, AFileSizeLimitFailsSafely) {
    const QString path = dir.filePath("song.mp3");
    const QByteArray original = TagOf(3, Sample(true)) + audio;
    WriteAll(path, original);
    // The copy fits under the limit; the copy with its larger tag does not.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = rlim_t(original.size() + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Id3v2Texts texts = Sample(false);
    texts.Comment = QString(300, QChar(0x6587));
    const int code = WriteId3v24Tag(path, texts);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(code, 0);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(Entries(dir.path()), QStringList{"song.mp3"});
}

TEST_F(Id3v2Write, AReadOnlyFolderFailsSafely) {
    const QString root = dir.filePath("ro");
    SmallFileSystem fs(root, "size=256k");
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const QString path = root + "/song.mp3";
    const QByteArray original = audio + Tag(SampleTag());
    WriteAll(path, original);
    ASSERT_TRUE(fs.RemountReadOnly());
    EXPECT_EQ(WriteId3v24Tag(path, Sample(false)), EROFS);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(Entries(root), QStringList{"song.mp3"});
}

TEST_F(Id3v2Write, ALinkIsFollowedAndStays) {
    const QString path = dir.filePath("real.mp3");
    WriteAll(path, audio);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.mp3")));
    EXPECT_EQ(WriteId3v24Tag(dir.filePath("link.mp3"), Sample(false)), 0);
    EXPECT_TRUE(QFileInfo(dir.filePath("link.mp3")).isSymLink());
    EXPECT_EQ(ReadId3v2Tag(path).Texts, Sample(false));
}

} // namespace
} // namespace kestrel
