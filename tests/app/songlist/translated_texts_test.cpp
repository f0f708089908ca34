// SPDX-License-Identifier: MIT
// Kestrel's messages in English and Simplified Chinese as the user reads them: each one text with
// placeholders, a count with the plural its language gives it, and every figure there.
#include "kestrel_fixture.h"
#include "mpeginfo/mpeg_audio.h"
#include "mpeginfo/tag_editor_text.h"
#include "songlist/batch_report.h"
#include "songlist/disc_request.h"
#include "songlist/playlist_intake.h"
#include "songlist/run_notices.h"
#include "translations/interface_language.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace kestrel;

// Registers the type with Qt's meta type system, through which addColumn and QFETCH store and hand
// back a column's values.
Q_DECLARE_METATYPE(kestrel::InterfaceLanguage)

namespace {

// Enters songs 1 to `converted` as done, then ends the batch with its reason and the one song left
// over. With 2 the report pairs 1.mp3 and 2.mp3 with their WAV files and lists 9.mp3 as not
// started; a count below 9 keeps these names apart.
QString StoppedReport(int converted) {
    BatchReport report;
    for (int i = 1; i <= converted; ++i)
        report.Converted(QStringLiteral("/m/%1.mp3").arg(i), QStringLiteral("/w/%1.wav").arg(i));
    report.Ended(QStringLiteral("Disk full."), {QStringLiteral("/m/9.mp3")});
    return report.Text();
}

// The tag editor's first line for a file of `bytes`.
QString FileSizeLine(qint64 bytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tiny.mp3")));
    // A failed set-up returns an empty text, which no row expects, so it shows as a failed
    // comparison.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) return QString();
    file.close();
    TMPEGAudio audio;
    audio.SetFileName(file.fileName());
    // value(0) gives an empty string for an empty list, where an index would assert.
    return FileInfoLines(audio, QLocale::c()).value(0);
}

// " 自歌曲清單加入 N 首歌曲." of a playlist of `songs` songs and `missing` lines that lead nowhere.
QString PlaylistSummary(int songs, int missing) {
    QTemporaryDir dir;
    QByteArray lines;
    for (int i = 0; i < songs; ++i) {
        // Full paths go into the list, so the songs are found without regard to the list's own
        // folder.
        const QString song = dir.filePath(QStringLiteral("%1.mp3").arg(i));
        if (!test::WriteFile(song, "x")) return QString();
        lines += QFile::encodeName(song) + "\n";
    }
    // The same name is repeated on purpose: lines are counted, not files, so 2 gives "2 lines
    // named no existing MP3 file".
    for (int i = 0; i < missing; ++i)
        lines += "gone.mp3\n";
    if (!test::WriteFile(dir.filePath(QStringLiteral("list.m3u")), lines)) return QString();
    TKestrelSettings settings;
    return ReadPlaylistSongs(dir.filePath(QStringLiteral("list.m3u")), settings).summary;
}

// The disc dialog's line of the gap between songs and the disc's capacity.
QString DiscLayout(int gapSeconds, int capacityMinutes) {
    TKestrelSettings settings;
    settings.DiscGapSeconds = gapSeconds;
    settings.DiscCapacityMinutes = capacityMinutes;
    return DiscLayoutText(settings);
}

} // namespace

// Runs one table through a single body. A row's `text` is a small command, a word and its numbers,
// from which texts() picks the function that makes the message; the row's language is installed
// before that, as the message comes out in the language set at that moment.
class TranslatedTextsTest : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    // Needed because texts() leaves the translators of the last row installed.
    void cleanupTestCase() { test::RemoveTranslations(); }
};

void TranslatedTextsTest::texts_data() {
    QTest::addColumn<InterfaceLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto english = InterfaceLanguage::English, simplified = InterfaceLanguage::Simplified;
    QTest::newRow("one song converted")
        << english << "stopped 1"
        << "Disk full.\nThe WAV conversion has stopped.\n\n1 song converted:\n1.mp3 → "
           "1.wav\n\n1 song not started:\n9.mp3";
    QTest::newRow("two songs converted")
        << english << "stopped 2"
        << "Disk full.\nThe WAV conversion has stopped.\n\n2 songs converted:\n1.mp3 "
           "→ 1.wav\n2.mp3 → 2.wav\n\n1 song not started:\n9.mp3";
    QTest::newRow("none converted")
        << english << "stopped 0"
        << "Disk full.\nThe WAV conversion has stopped.\n\nNo song was converted\n\n1 "
           "song not started:\n9.mp3";
    // The numbers are the songs converted and the total: 1 of 3 leaves 2 not converted.
    QTest::newRow("stopped, one song") << english << "notice 1 3"
                                       << " WAV conversion stopped: 1 song converted, 2 not converted.";
    QTest::newRow("stopped, Simplified") << simplified << "notice 1 3"
                                         << " 已停止 WAV 转换: 转好 1 首, 2 首没有转换.";
    QTest::newRow("playlist of one song")
        << english << "playlist 1 1"
        << " 1 song added from the playlist. 1 line named no existing MP3 file "
           "and was skipped.";
    // Two counts in one text, each with its own plural: "songs" for 3, "lines" and "were" for 2.
    QTest::newRow("playlist of three songs")
        << english << "playlist 3 2"
        << " 3 songs added from the playlist. 2 lines named no existing MP3 "
           "file and were skipped.";
    // 48900 / 1048576 is 0.047; with one decimal it would read 0.0.
    QTest::newRow("tiny file's size") << english << "size 48900"
                                      << "File size: 48900 (0.05 MB)";
    QTest::newRow("tiny file's size, Simplified") << simplified << "size 48900"
                                                  << "文件长度: 48900 (0.05MB)";
    // An article that would fit one capacity only ("a 80-minute disc") is not used.
    QTest::newRow("disc of 80 minutes")
        << english << "disc 2 80"
        << "2 s of silence between tracks, a disc of 80 minutes (change it under \"Settings\").";
    // A gap of 0 has a wording of its own instead of "0 s of silence".
    QTest::newRow("gapless disc of 74 minutes")
        << english << "disc 0 74"
        << "songs joined (gapless), a disc of 74 minutes (change it under \"Settings\").";
    QTest::newRow("disc, Simplified") << simplified << "disc 2 80"
                                      << "曲间空白 2 秒, 80 分钟的光盘 (在「系统设置」变更).";
}

void TranslatedTextsTest::texts() {
    QFETCH(InterfaceLanguage, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Without this the translators of the row before could still answer in their language.
    test::RemoveTranslations();
    QVERIFY(InstallTranslations(*qApp, language));
    const QStringList words = text.split(u' ');
    QString said;
    // A word that matches none of the branches leaves `said` empty, and the comparison fails.
    if (words[0] == u"stopped")
        said = StoppedReport(words[1].toInt());
    else if (words[0] == u"notice")
        said = StoppedBatchText(words[1].toInt(), words[2].toInt());
    else if (words[0] == u"playlist")
        said = PlaylistSummary(words[1].toInt(), words[2].toInt());
    else if (words[0] == u"size")
        said = FileSizeLine(words[1].toLongLong());
    else if (words[0] == u"disc")
        said = DiscLayout(words[1].toInt(), words[2].toInt());
    QCOMPARE(said, expected);
}

// No window is needed, but qApp must exist for the translators.
QTEST_GUILESS_MAIN(TranslatedTextsTest)
#include "translated_texts_test.moc"
