// SPDX-License-Identifier: MIT
// What the song list tells of each song, without a display: a mixed set of real files (tags
// written here, audio made by sox and lame), files that cannot be read, the texts of the columns
// and of the total, and the reader's threads.
#include "kestrel_fixture.h"
#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/tag_text_codec.h"
#include "songlist/m3u_playlist.h"
#include "songlist/song_facts.h"
#include "util/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;

// Each test reads files that initTestCase makes once in a shared temporary folder, so the tests
// depend on that set-up but not on one another. ReadSongFacts is checked first against fixed
// expectations, then serves as the reference for what SongFactsReader delivers through its signal
// and Find. The totals need no files: they are worked out from plain lists of seconds. Files that
// later tests share must stay unchanged, so the one test that edits a tag works on its own copy.
Q_DECLARE_METATYPE(kestrel::SongFacts::State)

namespace {

const QString kBig5Name = PathFromNative("\xAD\xB5\xBC\xD6.mp3");

bool MakeTone(const QString &path, int rate, int channels, int seconds, int kbps) {
    return test::MakeTone(path, rate, channels, seconds, kbps);
}

// An ID3v1 tag does not say how its text is encoded, so this code page has to match the one the
// tests pass when reading.
bool AppendBig5Tag(const QString &path, const QString &title, const QString &artist) {
    return test::AppendId3v1Tag(path, title, artist, "BIG5");
}

} // namespace

class SongFactsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void mixedSongs_data();
    void mixedSongs();
    void descriptions_data();
    void descriptions();
    void variableBitRateShowsItsAverage();
    void totals_data();
    void totals();
    void readerReadsEachSongOnce();
    void readerRereadsAndStopsWithWorkLeft();
    void extInfFromTheSameFacts();

private:
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // Deleted with everything in it when the test object goes, including the FIFO and the folder.
    QTemporaryDir dir_;
};

void SongFactsTest::initTestCase() {
    if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");
    QVERIFY(MakeTone(Path("v2.mp3"), 44100, 2, 3, 128));
    Id3v2Texts texts;
    texts.Title = QStringLiteral("晴天");
    texts.Artist = QStringLiteral("周杰倫");
    QCOMPARE(WriteId3v24Tag(Path("v2.mp3"), texts), 0);

    QVERIFY(MakeTone(Path("plain.mp3"), 44100, 2, 3, 128));
    QVERIFY(QFile::copy(Path("plain.mp3"), Path("v1.mp3")));
    QVERIFY(AppendBig5Tag(Path("v1.mp3"), QStringLiteral("月亮代表我的心"), QStringLiteral("鄧麗君")));
    // Version 2 has a title only: the artist comes from version 1.
    QVERIFY(QFile::copy(Path("plain.mp3"), Path("both.mp3")));
    QVERIFY(AppendBig5Tag(Path("both.mp3"), QStringLiteral("舊標題"), QStringLiteral("鄧麗君")));
    texts = Id3v2Texts();
    texts.Title = QStringLiteral("New Title");
    QCOMPARE(WriteId3v24Tag(Path("both.mp3"), texts), 0);

    QVERIFY(MakeTone(Path("mono48.mp3"), 48000, 1, 2, 64));
    QVERIFY(test::WriteFile(Path("broken.mp3"), QByteArray(20000, 'x')));
    QVERIFY(test::WriteFile(Path("empty.mp3"), QByteArray()));
    QVERIFY(::mkfifo(QFile::encodeName(Path("fifo.mp3")).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(Path("folder.mp3")));
    // "音樂.mp3" named in Big5 bytes, as in an older system's archive.
    QVERIFY(QFile::copy(Path("v2.mp3"), Path("copy.mp3")));
    QCOMPARE(
        ::rename(QFile::encodeName(Path("copy.mp3")).constData(), NativePath(Path(kBig5Name)).constData()),
        0);
}

void SongFactsTest::cleanupTestCase() {
    ::unlink(NativePath(Path(kBig5Name)).constData()); // QTemporaryDir passes over such a name
}

void SongFactsTest::mixedSongs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<SongFacts::State>("state");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("cdAudio");
    using S = SongFacts::State;
    QTest::newRow("ID3v2 only") << "v2.mp3" << S::Read << 3 << "晴天"
                                << "周杰倫" << 44100 << true;
    QTest::newRow("ID3v1 only, Big5") << "v1.mp3" << S::Read << 3 << "月亮代表我的心"
                                      << "鄧麗君" << 44100 << true;
    QTest::newRow("v2 title, v1 artist") << "both.mp3" << S::Read << 3 << "New Title"
                                         << "鄧麗君" << 44100 << true;
    QTest::newRow("named in Big5 bytes") << kBig5Name << S::Read << 3 << "晴天"
                                         << "周杰倫" << 44100 << true;
    QTest::newRow("no tag") << "plain.mp3" << S::Read << 3 << ""
                            << "" << 44100 << true;
    QTest::newRow("48 kHz mono") << "mono48.mp3" << S::Read << 2 << ""
                                 << "" << 48000 << false;
    QTest::newRow("no MPEG audio") << "broken.mp3" << S::NotMpeg << -1 << ""
                                   << "" << 0 << false;
    QTest::newRow("empty") << "empty.mp3" << S::NotMpeg << -1 << ""
                           << "" << 0 << false;
    QTest::newRow("vanished") << "gone.mp3" << S::Missing << -1 << ""
                              << "" << 0 << false;
    QTest::newRow("FIFO") << "fifo.mp3" << S::Unreadable << -1 << ""
                          << "" << 0 << false;
    QTest::newRow("folder") << "folder.mp3" << S::Unreadable << -1 << ""
                            << "" << 0 << false;
}

void SongFactsTest::mixedSongs() {
    QFETCH(QString, name);
    QFETCH(SongFacts::State, state);
    QFETCH(int, seconds);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(int, rate);
    QFETCH(bool, cdAudio);
    const SongFacts facts = ReadSongFacts(Path(name), "BIG5");
    QCOMPARE(facts.state, state);
    QCOMPARE(facts.seconds, seconds);
    QCOMPARE(facts.title, title);
    QCOMPARE(facts.artist, artist);
    QCOMPARE(facts.sampleRate, rate);
    QCOMPARE(facts.CdAudio(), cdAudio);
    // Holds both ways: a song that was read carries no problem text, and each of the other states
    // must carry one.
    QCOMPARE(facts.problem.isEmpty(), state == SongFacts::State::Read);
    if (facts.Readable()) QCOMPARE(facts.layer, uint8_t(3));
}

void SongFactsTest::descriptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("notCd");
    QTest::newRow("CD audio") << "plain.mp3"
                              << "Layer III 44.1 kHz 128 kbit/s 聯合立體聲"
                              << "";
    QTest::newRow("48 kHz mono") << "mono48.mp3"
                                 << "Layer III 48 kHz 64 kbit/s 單聲道"
                                 << "48 kHz, 單聲道";
    // CdAudio() is false for this file as well, yet no reason is given: the reason is only for
    // songs whose format is known.
    QTest::newRow("unreadable") << "broken.mp3"
                                << ""
                                << "";
}

void SongFactsTest::descriptions() {
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, notCd);
    const SongFacts facts = ReadSongFacts(Path(name), "BIG5");
    QCOMPARE(FormatDescription(facts), description);
    QCOMPARE(NotCdAudioReason(facts), notCd);
}

void SongFactsTest::variableBitRateShowsItsAverage() {
    // lame -V 2 over noise and then a quiet tone: the first frames run at 256 kbit/s and more,
    // the stream's average is near 85. The column shows the average, marked VBR.
    const QString path = Path("vbr.mp3");
    QVERIFY(test::MakeVariableRateSong(path, 40));
    const SongFacts facts = ReadSongFacts(path, "BIG5");
    QVERIFY(facts.Readable());
    QVERIFY(facts.variableBitRate);
    QCOMPARE(facts.seconds, 40);
    const double fileKbps = QFileInfo(path).size() * 8.0 / 40.0 / 1000.0;
    QVERIFY2(std::abs(facts.bitRate - fileKbps) <= 1.0,
             qPrintable(QStringLiteral("%1 against %2").arg(facts.bitRate).arg(fileKbps)));
    QVERIFY2(facts.bitRate < 120, "the fixture's average lies far below its first frames");
    QCOMPARE(FormatDescription(facts),
             QStringLiteral("Layer III 44.1 kHz VBR %1 kbit/s 聯合立體聲").arg(facts.bitRate));
    // An "Info" frame of a constant rate stream is no reason for "VBR".
    const SongFacts constant = ReadSongFacts(Path("plain.mp3"), "BIG5");
    QVERIFY(!constant.variableBitRate);
    QCOMPARE(constant.bitRate, 128);
}

void SongFactsTest::totals_data() {
    QTest::addColumn<QList<qint64>>("frames");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("over");
    QTest::addColumn<QString>("tip");
    constexpr qint64 s = 44100;
    QTest::newRow("empty") << QList<qint64>() << 2 << 80 << "0:00 / 80:00" << false << "光碟尚餘 80:00";
    // The 2 s before the first track count on every disc.
    QTest::newRow("fits") << QList<qint64>{3000 * s, 137 * s} << 0 << 80 << "52:19 / 80:00" << false
                          << "光碟尚餘 27:41\n含第一首前的 2 秒";
    QTest::newRow("exactly full") << QList<qint64>{4438 * s} << 0 << 74 << "74:00 / 74:00" << false
                                  << "光碟尚餘 0:00\n含第一首前的 2 秒";
    QTest::newRow("one frame over") << QList<qint64>{4438 * s + 1} << 0 << 74 << "74:01 / 74:00" << true
                                    << "超過光碟容量 0:01\n含第一首前的 2 秒";
    QTest::newRow("over") << QList<qint64>{4000 * s, 632 * s} << 0 << 74 << "77:14 / 74:00" << true
                          << "超過光碟容量 3:14\n含第一首前的 2 秒";
    // 20 songs of 3:00 and one of 20:00 with 2 s gaps: 80:42 on the disc, as the disc check says.
    QList<qint64> album(20, 180 * s);
    album << 1200 * s;
    QTest::newRow("gaps make it too long") << album << 2 << 80 << "80:42 / 80:00" << true
                                           << "超過光碟容量 0:42\n含曲間空白 2 秒與第一首前的 2 秒";
    QTest::newRow("gapless, the 2 s before track 1 too many")
        << album << 0 << 80 << "80:02 / 80:00" << true << "超過光碟容量 0:02\n含第一首前的 2 秒";
    // Fractions add up: 10.123 + 7.777 + 5.556 s, each track ending on a whole sector.
    const QList<qint64> odd{qint64(10.123 * s), qint64(7.777 * s), qint64(5.556 * s)};
    QTest::newRow("fractions, gapless")
        << odd << 0 << 80 << "0:25 / 80:00" << false << "光碟尚餘 79:34\n含第一首前的 2 秒";
    QTest::newRow("fractions, gaps") << odd << 2 << 80 << "0:29 / 80:00" << false
                                     << "光碟尚餘 79:30\n含曲間空白 2 秒與第一首前的 2 秒";
    QTest::newRow("unknown lengths")
        << QList<qint64>{200 * s, -1, -1} << 2 << 80 << "至少 3:22 / 80:00" << false
        << "光碟尚餘 76:38\n含曲間空白 2 秒與第一首前的 2 秒\n2 首歌曲的長度未知, 未計入";
}

void SongFactsTest::totals() {
    QFETCH(QList<qint64>, frames);
    QFETCH(int, gap);
    QFETCH(int, capacity);
    QFETCH(QString, text);
    QFETCH(bool, over);
    QFETCH(QString, tip);
    const ListTotal total = TotalOf(frames, gap, capacity);
    QCOMPARE(total.Text(), text);
    QCOMPARE(total.Over(), over);
    QCOMPARE(total.ToolTip(), tip);
}

// A list with duplicates, unreadable entries and a FIFO: every distinct song is read once, with
// the facts a direct read gives, and none of them holds the reader up.
void SongFactsTest::readerReadsEachSongOnce() {
    QStringList songs;
    for (const char *name : {"v2.mp3", "fifo.mp3", "v1.mp3", "gone.mp3", "v2.mp3", "broken.mp3", "mono48.mp3",
                             "folder.mp3", "both.mp3", "v1.mp3"})
        songs << Path(QString::fromUtf8(name));
    SongFactsReader reader(3);
    // Set up before the first request so that no delivery is missed.
    QSignalSpy batches(&reader, &SongFactsReader::factsRead);
    reader.Request(songs);
    reader.Request(songs); // asked again while queued: not read twice
    // Ten names with v2.mp3 and v1.mp3 twice make eight songs. Those that cannot be read count
    // too.
    QCOMPARE(reader.PendingCount(), 8);
    QVERIFY(test::WaitFor([&] { return reader.PendingCount() == 0; }, 30000));
    QStringList delivered;
    // One signal may carry several songs, so the lists are joined before counting.
    for (const QList<QVariant> &batch : batches)
        delivered += batch.at(0).toStringList();
    QCOMPARE(delivered.size(), 8);
    for (const QString &song : songs) {
        QCOMPARE(delivered.count(song), 1);
        const SongFacts *facts = reader.Find(song);
        QVERIFY2(facts, qPrintable(song));
        // The reader was given no code page, so this also checks that it starts with Big5: the
        // version 1 titles would differ otherwise.
        const SongFacts direct = ReadSongFacts(song, "BIG5");
        QCOMPARE(facts->state, direct.state);
        QCOMPARE(facts->title, direct.title);
        QCOMPARE(facts->seconds, direct.seconds);
    }
    // Known songs are not read again when asked for.
    reader.Request(songs);
    QCOMPARE(reader.PendingCount(), 0);
}

void SongFactsTest::readerRereadsAndStopsWithWorkLeft() {
    // A copy of its own, because the tag appended below would spoil plain.mp3 for the other tests.
    const QString song = Path("reread.mp3");
    QVERIFY(QFile::copy(Path("plain.mp3"), song));
    SongFactsReader reader(1);
    reader.Request({song});
    QVERIFY(test::WaitFor([&] { return reader.PendingCount() == 0; }, 30000));
    QCOMPARE(reader.Find(song)->title, QString());
    // Asked for again, an unchanged song is not read again; once its tag is written, it is, and
    // until the new read the old facts stay.
    reader.Request({song});
    QVERIFY(!reader.IsPending(song));
    QVERIFY(AppendBig5Tag(song, QStringLiteral("月亮代表我的心"), QString()));
    reader.Request({song});
    QVERIFY(reader.IsPending(song));
    QCOMPARE(reader.Find(song)->title, QString());
    QVERIFY(test::WaitFor([&] { return reader.PendingCount() == 0; }, 30000));
    QCOMPARE(reader.Find(song)->title, QStringLiteral("月亮代表我的心"));
    // Read again on demand, in a new code page.
    reader.SetTagCodePage("GB18030");
    // The file has not changed since the last read, so a new read has to be demanded. The same tag
    // bytes then give other characters, and the check asks only that the title differs.
    reader.Reread({song});
    QVERIFY(reader.IsPending(song));
    QVERIFY(test::WaitFor([&] { return reader.PendingCount() == 0; }, 30000));
    QVERIFY(reader.Find(song)->title != QStringLiteral("月亮代表我的心"));

    // A reader destroyed with hundreds of songs queued ends at once after the songs being read.
    {
        // The inner block destroys the reader while songs are still queued; a destructor that
        // waited for the whole queue would defeat the purpose.
        SongFactsReader busy(2);
        QStringList many;
        // The question mark is part of the file name, so these 500 songs do not exist, while
        // plain.mp3, named 500 times, is one real song among them.
        for (int i = 0; i < 500; ++i)
            many << Path(QStringLiteral("plain.mp3?%1").arg(i)) << Path("plain.mp3");
        busy.Request(many);
        QVERIFY(busy.PendingCount() > 0);
    }
}

// A saved playlist's #EXTINF line says what the song list shows: version 2 first, then version 1.
void SongFactsTest::extInfFromTheSameFacts() {
    // Artist and title come from different tags here, joined as "artist - title".
    m3u::ExtInf facts = m3u::InspectSong(Path("both.mp3"), "BIG5");
    QCOMPARE(facts.title, QStringLiteral("鄧麗君 - New Title"));
    QCOMPARE(facts.seconds, 3);
    // Without a tag the file name stands in for the title, less its extension.
    facts = m3u::InspectSong(Path("plain.mp3"), "BIG5");
    QCOMPARE(facts.title, QStringLiteral("plain"));
    facts = m3u::InspectSong(Path("broken.mp3"), "BIG5");
    QCOMPARE(facts.seconds, -1);
}

QTEST_GUILESS_MAIN(SongFactsTest)
#include "song_facts_test.moc"
