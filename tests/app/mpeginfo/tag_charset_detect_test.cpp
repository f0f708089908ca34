// SPDX-License-Identifier: MIT
// Code page detection over folders of songs whose version 1 tags were written in Big5, GBK or
// Shift_JIS from known titles; a mixed selection is told apart album by album, and the file
// names and version 2 texts settle what the statistics leave open.
#include "mpeg_fixtures.h"
#include "mpeginfo/tag_charset_detect.h"
#include "mpeginfo/tag_text_codec.h"

#include <QDir>
#include <gtest/gtest.h>

namespace kestrel {
namespace {

using namespace kestrel::test;

struct Album {
    const char *charset;
    QString artist, album;
    QStringList titles;
};

const Album kBig5{"BIG5",
                  QStringLiteral("群星"),
                  QStringLiteral("經典老歌精選"),
                  {QStringLiteral("月亮代表我的心"), QStringLiteral("甜蜜蜜"), QStringLiteral("小城故事"),
                   QStringLiteral("我只在乎你"), QStringLiteral("往事只能回味"), QStringLiteral("何日君再來"),
                   QStringLiteral("夜來香"), QStringLiteral("在水一方"), QStringLiteral("但願人長久"),
                   QStringLiteral("恰似你的溫柔")}};
const Album kGbk{"GBK",
                 QStringLiteral("华语群星"),
                 QStringLiteral("流行金曲合集"),
                 {QStringLiteral("春天里的故事"), QStringLiteral("北京欢迎你"), QStringLiteral("童年"),
                  QStringLiteral("朋友别哭"), QStringLiteral("后来的我们"), QStringLiteral("同桌的你"),
                  QStringLiteral("月半小夜曲"), QStringLiteral("光辉岁月"), QStringLiteral("海阔天空"),
                  QStringLiteral("真的爱你")}};
const Album kShiftJis{"SHIFT_JIS",
                      QStringLiteral("日本の歌手"),
                      QStringLiteral("懐かしい名曲集"),
                      {QStringLiteral("桜の花が咲く頃"), QStringLiteral("夏の終わりに"),
                       QStringLiteral("君の名前を呼ぶ"), QStringLiteral("星空のメロディー"),
                       QStringLiteral("雨上がりの街"), QStringLiteral("東京の夜"),
                       QStringLiteral("忘れられない歌"), QStringLiteral("さよならの向こう側"),
                       QStringLiteral("風になりたい"), QStringLiteral("遠い日の約束")}};

// Writes one folder of songs tagged in the album's code page; the files are named by number, so
// only the tag bytes speak. Returns the paths.
QStringList MakeFolder(const QString &folder, const Album &a, int count, bool titleNames = false) {
    QDir().mkpath(folder);
    const TagTextCodec codec(a.charset);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        Id3v1Fields tag;
        tag.Title = codec.Encode(a.titles[i], kTagTextWidth).bytes;
        tag.Artist = codec.Encode(a.artist, kTagTextWidth).bytes;
        tag.Album = codec.Encode(a.album, kTagTextWidth).bytes;
        tag.Track = static_cast<uint8_t>(i + 1);
        const QString name = titleNames ? a.titles[i] : QString::asprintf("%02d", i + 1);
        const QString path = folder + "/" + name + ".mp3";
        WriteAll(path, Frames(kMpeg1Layer3, 2) + Tag(tag));
        paths << path;
    }
    return paths;
}

QList<TagSample> Samples(const QStringList &paths) {
    QList<TagSample> samples;
    for (const QString &p : paths)
        samples << SampleOfFile(p);
    return samples;
}

// GBK text is read with its superset GB18030, Shift_JIS with its Windows form.
QByteArray Expected(const Album &a) {
    const QByteArray written(a.charset);
    return written == "GBK" ? QByteArray("GB18030") : written == "SHIFT_JIS" ? QByteArray("CP932") : written;
}

TEST(CharsetDetection, EachFolderIsDetectedRight) {
    for (const Album *a : {&kBig5, &kGbk, &kShiftJis}) {
        for (int count : {3, 10}) {
            SCOPED_TRACE(std::string(a->charset) + " x" + std::to_string(count));
            QTemporaryDir dir;
            const QList<AlbumGroup> groups = DetectTagCharsets(Samples(MakeFolder(dir.path(), *a, count)));
            ASSERT_EQ(groups.size(), 1);
            EXPECT_TRUE(groups[0].HasLegacyBytes);
            EXPECT_EQ(groups[0].Songs.size(), count);
            EXPECT_EQ(groups[0].Best(), Expected(*a));
            EXPECT_EQ(groups[0].Ranking.size(), DetectionCandidates().size()); // all offered
            const TagTextCodec best(groups[0].Best());
            EXPECT_EQ(best.Decode(SampleOfFile(dir.filePath("01.mp3")).Title), a->titles[0]);
        }
    }
}

// Two short texts leave the statistics guessing (Big5, confidence 10, for the song below); the
// reading made of everyday characters wins then, while the full albums keep their guesses.
TEST(CharsetDetection, ShortTextsAreJudgedByHowOrdinaryTheyRead) {
    struct Case {
        const char *charset;
        QString title, artist;
        QByteArray expected;
    };
    const Case cases[] = {
        {"GBK", QStringLiteral("读你"), QStringLiteral("蔡琴"), "GB18030"},
        {"GBK", QStringLiteral("童年"), QStringLiteral("罗大佑"), "GB18030"},
        {"BIG5", QStringLiteral("讀你"), QStringLiteral("蔡琴"), "BIG5"},
        {"BIG5", QStringLiteral("童年"), QStringLiteral("羅大佑"), "BIG5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.title + u' ' + c.artist).toStdString() + " in " + c.charset);
        QTemporaryDir dir;
        const TagTextCodec codec(c.charset);
        Id3v1Fields tag;
        tag.Title = codec.Encode(c.title, kTagTextWidth).bytes;
        tag.Artist = codec.Encode(c.artist, kTagTextWidth).bytes;
        WriteAll(dir.filePath("01.mp3"), Frames(kMpeg1Layer3, 2) + Tag(tag));
        const QList<AlbumGroup> groups = DetectTagCharsets(Samples({dir.filePath("01.mp3")}));
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].Best(), c.expected);
        EXPECT_EQ(TagTextCodec(groups[0].Best()).Decode(tag.Title), c.title);
    }
}

TEST(CharsetDetection, AMixedSelectionGroupsByAlbum) {
    QTemporaryDir dir;
    const QStringList paths = MakeFolder(dir.filePath("big5"), kBig5, 6) +
                              MakeFolder(dir.filePath("sjis"), kShiftJis, 6) +
                              MakeFolder(dir.filePath("gbk"), kGbk, 6);
    const QList<AlbumGroup> groups = DetectTagCharsets(Samples(paths));
    ASSERT_EQ(groups.size(), 3);
    const Album *albums[] = {&kBig5, &kShiftJis, &kGbk};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(groups[g].Best(), Expected(*albums[g]));
        EXPECT_EQ(groups[g].Songs,
                  (QList<int>{6 * g, 6 * g + 1, 6 * g + 2, 6 * g + 3, 6 * g + 4, 6 * g + 5}));
    }
}

TEST(CharsetDetection, FileNamesAndVersion2TextsSettleASingleSong) {
    // One short title says too little for the statistics; its file name or its version 2 title
    // names the right code page.
    for (const Album *a : {&kBig5, &kGbk, &kShiftJis}) {
        SCOPED_TRACE(a->charset);
        QTemporaryDir dir;
        QList<TagSample> byName = Samples(MakeFolder(dir.path(), *a, 1, true));
        byName[0].Artist.clear();
        byName[0].Album.clear();
        EXPECT_EQ(DetectTagCharsets(byName)[0].Best(), Expected(*a));
        EXPECT_GT(DetectTagCharsets(byName)[0].Ranking[0].Matches, 0);

        QList<TagSample> byV2 = Samples(MakeFolder(dir.filePath("n"), *a, 1));
        byV2[0].Artist.clear();
        byV2[0].Album.clear();
        byV2[0].V2.Title = a->titles[0];
        EXPECT_EQ(DetectTagCharsets(byV2)[0].Best(), Expected(*a));
    }
}

// The Windows form of Shift_JIS keeps a title's backslash and tilde as they were typed.
TEST(CharsetDetection, JapaneseTagsKeepBackslashAndTilde) {
    const TagTextCodec chosen(Expected(kShiftJis));
    const QString title = QStringLiteral("東京~Night\\Mix");
    EXPECT_TRUE(chosen.Encode(title, 30).ok());
    EXPECT_EQ(chosen.Decode(chosen.Encode(title, 30).bytes), title);
}

TEST(CharsetDetection, PlainAsciiAndEmptyInputs) {
    TagSample plain;
    plain.FileName = "/music/a.mp3";
    plain.Title = "Hello";
    const QList<AlbumGroup> groups = DetectTagCharsets({plain});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_FALSE(groups[0].HasLegacyBytes);
    EXPECT_TRUE(DetectTagCharsets({}).isEmpty());
    EXPECT_EQ(RankCharsets(QByteArray()).size(), DetectionCandidates().size());
    // UTF-8 text in a version 1 tag is recognised as such.
    TagSample utf8 = plain;
    utf8.Title = QStringLiteral("月亮代表我的心").toUtf8();
    utf8.Artist = QStringLiteral("經典老歌精選").toUtf8();
    EXPECT_EQ(DetectTagCharsets({utf8})[0].Best(), "UTF-8");
}

} // namespace
} // namespace kestrel
