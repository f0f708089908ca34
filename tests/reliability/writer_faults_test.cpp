// SPDX-License-Identifier: MIT
// The file writers under a write that fails half-way (a file size limit stands for a disk that
// fills up): the tag writer, the settings writer and the playlist writer. Whatever the point of
// failure, the file afterwards holds either its old bytes or the complete new ones, and no
// temporary file is left beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "mpeginfo/mpeg_audio.h"
#include "songlist/m3u_playlist.h"
#include "util/settings.h"

namespace {

QByteArray Contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Silent MPEG-1 Layer III frames (128 kbit/s, 44100 Hz: 417 bytes), so that the inspector finds
// a stream and reads the tag.
QByteArray SilentStream(int frames) {
    QByteArray bytes;
    for (int i = 0; i < frames; ++i) {
        bytes += QByteArray("\xFF\xFB\x90\x40", 4);
        bytes += QByteArray(413, '\0');
    }
    return bytes;
}

QByteArray Tag(const QByteArray &title) {
    QByteArray tag = "TAG" + title.leftJustified(30, '\0') + QByteArray(95, '\0');
    tag[127] = char(12);
    return tag;
}

// One writer: the file as it is before, the write (true on success) and the complete new
// contents it should leave.
struct WriterCase {
    std::string name;
    QByteArray before;
    std::function<bool(const QString &path)> write;
};

class WriterFaults : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Runs the write once without a limit for its complete result, then under limits that
    // stop it before, inside and at the end of the new contents.
    void RunCase(const WriterCase &c) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.filePath("target");
        Put(path, c.before);
        ASSERT_TRUE(c.write(path)) << "the write fails even without a limit";
        const QByteArray after = Contents(path);
        ASSERT_NE(after, c.before) << "the case changes nothing";
        const qint64 largest = std::max(after.size(), c.before.size());

        for (const qint64 limit :
             {qint64(0), qint64(1), largest / 2, qint64(after.size()) - 1, largest - 1}) {
            if (limit < 0) continue;
            SCOPED_TRACE("file size limit " + std::to_string(limit));
            Put(path, c.before);
            bool ok = false;
            {
                FileSizeLimit full(rlim_t(limit < qint64(c.before.size()) ? c.before.size() : limit));
                // The old file must stay writable in place: the limit is at least its size, so
                // every failure comes from what the write adds.
                ASSERT_TRUE(full.Ok());
                ok = c.write(path);
            }
            const QByteArray now = Contents(path);
            if (ok) {
                EXPECT_EQ(now, after) << "a write reported as done left other bytes";
            } else {
                EXPECT_EQ(now, c.before) << "a failed write changed the file";
            }
            EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target"})
                << "a temporary file was left behind";
        }
    }

    QTemporaryDir dir_;
};

TEST_F(WriterFaults, TagWriterAppendsWholeOrNothing) {
    RunCase({"tag appended to a file without one", SilentStream(12), [](const QString &path) {
                 kestrel::TMPEGAudio audio;
                 audio.SetYieldHandler([] {});
                 audio.SetFileName(path);
                 audio.SetTitle("Written title");
                 audio.SetArtist("Someone");
                 return audio.WriteTag() == 0;
             }});
}

TEST_F(WriterFaults, TagWriterReplacesWholeOrNothing) {
    // The tag lies over the old one; with the limit below the file's end the write fails at
    // once or part-way through the block.
    const QByteArray before = SilentStream(12) + Tag("Old title");
    const QString path = dir_.filePath("tagged.mp3");
    for (const qint64 limit :
         {qint64(before.size()) - 128, qint64(before.size()) - 64, qint64(before.size()) - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        Put(path, before);
        kestrel::TMPEGAudio audio;
        audio.SetYieldHandler([] {});
        audio.SetFileName(path);
        ASSERT_EQ(audio.Title().left(9), QByteArray("Old title"));
        audio.SetTitle("New title");
        int32_t code = 0;
        {
            FileSizeLimit full{rlim_t(limit)};
            ASSERT_TRUE(full.Ok());
            code = audio.WriteTag();
        }
        const QByteArray now = Contents(path);
        if (code == 0) {
            EXPECT_EQ(now.size(), before.size());
            EXPECT_TRUE(now.startsWith(SilentStream(12) + "TAGNew title"));
        } else {
            EXPECT_EQ(now, before) << "a failed tag write left a mixture";
        }
    }
}

TEST_F(WriterFaults, SettingsWriterReplacesWholeOrNothing) {
    const QByteArray before = "; kept comment\r\n[FormPosition]\r\nLeft=10\r\nTop=20\r\n[Options]\r\n"
                              "WAVtargetPath=/old/\r\nMPsourcePath=/music/\r\n[Other]\r\nKeep=this\r\n";
    RunCase({"settings file", before, [](const QString &path) {
                 TKestrelSettings settings;
                 settings.SettingsFile = path;
                 settings.ProgramFile = path;
                 settings.CurrentFolder = QFileInfo(path).absolutePath();
                 settings.WAVTargetPath = QStringLiteral("/a/much/longer/folder/for/the/wav/files/");
                 settings.MPsourcePath = QStringLiteral("/music/new/");
                 settings.PlayerPath = QStringLiteral("/usr/bin/player");
                 settings.DefWavFileName = QStringLiteral("Track");
                 try {
                     settings.WriteSettings(QPoint(321, 654));
                 } catch (const EIniFileException &) {
                     return false;
                 }
                 return true;
             }});
}

TEST_F(WriterFaults, PlaylistWriterReplacesWholeOrNothing) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("Album %1/Song %1.mp3").arg(i);
    RunCase({"playlist", "old.mp3\r\n",
             [lines](const QString &path) { return kestrel::m3u::Save(path, lines).isEmpty(); }});
}

} // namespace
