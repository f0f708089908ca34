// SPDX-License-Identifier: MIT
// The main window's decisions without the window: how the end of a run and of a disc folder is
// announced, what the disc command proposes, the settings page's fields stored back, where
// collected paths go in the song list, where the batch's worker is found, and what a playlist adds.
#include "kestrel_fixture.h"
#include "songlist/collected_insertion.h"
#include "songlist/disc_notices.h"
#include "songlist/disc_request.h"
#include "songlist/playlist_intake.h"
#include "songlist/playlist_saving.h"
#include "songlist/run_notices.h"
#include "songlist/settings_page_choices.h"
#include "songlist/worker_location.h"
#include "util/install_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrel;

// Checks the decisions behind the main window by calling free functions on plain structs and
// comparing what comes back, so no widget is ever built. A slot ending in _data adds columns and
// rows, and Qt Test runs the slot of the same name once per row, where the values are fetched by
// column name. The other slots set up their own settings, lists or temporary folders and walk
// through several steps in order, later steps building on earlier ones. The slots share no member
// state. The process environment is touched in one place only, where PATH is swapped and put back.
class MainWindowLogicTest : public QObject {
    Q_OBJECT
private slots:
    void runEndNotices_data();
    void runEndNotices();
    void discEndNotices_data();
    void discEndNotices();
    void discProposals();
    void settingsPageStoresBack_data();
    void settingsPageStoresBack();
    void missingWavFolderStoresNothing();
    void collectedPathsKeepTheirOrder();
    void workerBesideProgramThenInstalled();
    void playlistSongsAndSummary();
    void playlistNameGetsExtension_data();
    void playlistNameGetsExtension();
};

// The values of a row must follow the order and types of the columns. Beep goes with converting,
// whatever failed, while playback speaks up only when nothing could be played: one failure of 2
// queued songs stays silent, 2 of 2 gives a message and a warning.
void MainWindowLogicTest::runEndNotices_data() {
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("warning");
    QTest::newRow("batch clean") << true << QStringList() << 2 << true << true << false;
    QTest::newRow("batch with a failure") << true << QStringList{"b.mp3"} << 2 << true << true << true;
    QTest::newRow("played all") << false << QStringList() << 2 << false << false << false;
    QTest::newRow("played some") << false << QStringList{"b.mp3"} << 2 << false << false << false;
    QTest::newRow("played none") << false << QStringList{"a.mp3", "b.mp3"} << 2 << false << true << true;
}

void MainWindowLogicTest::runEndNotices() {
    QFETCH(bool, converting);
    QFETCH(QStringList, failed);
    QFETCH(int, queued);
    BatchReport report;
    for (const QString &song : failed)
        report.Failed(song, QStringLiteral("no MPEG audio"));
    // The notice needs the queue's size beside the report, because a report with failures alone
    // cannot tell "some failed" from "all failed".
    const RunEndNotice notice = RunEndNoticeOf(report, converting, queued);
    // QTEST compares with the named column of the current row.
    QTEST(notice.beep, "beep");
    QTEST(!notice.message.isEmpty(), "message");
    QTEST(notice.warning, "warning");
    // After a batch the message is the whole report, word for word. After playback only the names
    // of the failed songs are demanded, so its wording may change freely.
    if (converting) QCOMPARE(notice.message, report.Text());
    if (!converting && !notice.message.isEmpty())
        for (const QString &song : failed)
            QVERIFY(notice.message.contains(song));
}

// The kind travels as an int, which a test column holds without the enum being declared as a
// metatype.
void MainWindowLogicTest::discEndNotices_data() {
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("burnCommand");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("burner");
    QTest::newRow("stopped") << true << false << "" << int(DiscEndNotice::Silent) << "";
    // A burning command is set here on purpose: a disc that failed must still offer no burner.
    QTest::newRow("failed") << false << false << "burn" << int(DiscEndNotice::Failed) << "";
    QTest::newRow("made, no burner found")
        << false << true << "" << int(DiscEndNotice::MadeWithoutBurner) << "";
    // The quotes keep the blank inside the program's path. The name shown is its last part, "burn
    // it", and the words after the closing quote become the arguments.
    QTest::newRow("made, the user's burner")
        << false << true << "\"/opt/burn it\" --toc %f" << int(DiscEndNotice::AskToBurn) << "burn it";
}

// A stopped disc says nothing, as a stopped batch; a made one offers the burning program, or
// says how to burn the disc without one.
void MainWindowLogicTest::discEndNotices() {
    QFETCH(bool, stopped);
    QFETCH(bool, made);
    QFETCH(QString, burnCommand);
    QTemporaryDir noPrograms; // no k3b or brasero to be found
    // PATH belongs to the whole process, so it is kept here and restored before the first check. A
    // failing QCOMPARE returns from the slot at once and would otherwise leave the later slots
    // with a PATH to a deleted folder.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    DiscOutcome outcome;
    outcome.stopped = stopped;
    outcome.made = made;
    outcome.message = QStringLiteral("the disc");
    outcome.tocFile = QStringLiteral("/cd/disc.toc");
    const DiscEndNotice notice = DiscEndNoticeOf(outcome, burnCommand);
    qputenv("PATH", path);
    QTEST(int(notice.kind), "kind");
    QTEST(notice.burner.name, "burner");
    // Both sides are truth values: a silent notice must not begin with the outcome's message, and
    // the other kinds must.
    QCOMPARE(notice.message.startsWith(outcome.message), notice.kind != DiscEndNotice::Silent);
    // The hint at cdrdao belongs to the one kind that has no program to offer, so its presence and
    // that kind must agree in every row.
    QCOMPARE(notice.message.contains(QLatin1String("cdrdao")),
             notice.kind == DiscEndNotice::MadeWithoutBurner);
    if (notice.kind == DiscEndNotice::AskToBurn) {
        QVERIFY(notice.message.contains(notice.burner.name));
        // The %f of the command has become the path of the toc file, as an argument of its own.
        QCOMPARE(notice.burner.arguments, (QStringList{"--toc", "/cd/disc.toc"}));
    }
}

// The disc dialog's proposals from the settings, and the request made of them.
void MainWindowLogicTest::discProposals() {
    QTemporaryDir dir;
    TKestrelSettings settings;
    // Fresh settings name no WAV folder, so the home folder is proposed.
    QCOMPARE(DiscParentFolder(settings), QDir::homePath());
    QCOMPARE(DiscTagCharset(settings), DiscRequest().id3Charset); // no settings file yet
    // The charset is read from the file named here, not from a field of the settings, so the file
    // has to be written before the next check.
    settings.SettingsFile = dir.filePath(QStringLiteral("kestrel.INI"));
    QVERIFY(test::WriteFile(settings.SettingsFile, "[ID3TagEditor]\nCharset=GBK\n"));
    QCOMPARE(DiscTagCharset(settings), QByteArray("GBK"));
    // The folder ends in a slash, and the proposal must hand it back in just that form.
    settings.WAVTargetPath = dir.path() + u'/';
    QCOMPARE(DiscParentFolder(settings), settings.WAVTargetPath);
    // A gap of 0 has words of its own instead of "0 秒". The 3 seconds set further down take the
    // ordinary wording, with the 74 minutes still in force.
    settings.DiscGapSeconds = 0;
    settings.DiscCapacityMinutes = 74;
    QCOMPARE(DiscLayoutText(settings),
             QStringLiteral("歌曲緊接 (無間隙), 74 分鐘的光碟 (在「系統設定」變更)."));
    settings.DiscGapSeconds = 3;
    QVERIFY(DiscLayoutText(settings).startsWith(QStringLiteral("曲間空白 3 秒, 74")));
    settings.Loudness = TKestrelSettings::LoudnessMode::Album;
    const DiscRequest request =
        DiscRequestOf({"/m/a.mp3", "/m/b.mp3"}, {100, -1}, QStringLiteral("disc"), settings, "GBK");
    // A bare folder name is made absolute against the current directory, so "disc" becomes a
    // folder below it.
    QCOMPARE(request.folder, QDir::current().absoluteFilePath(QStringLiteral("disc")));
    // The frame counts must arrive unchanged and in the songs' order, the -1 included.
    QCOMPARE(request.cdFrames, (QList<qint64>{100, -1}));
    QCOMPARE(request.gapSeconds, 3);
    QCOMPARE(request.capacityMinutes, 74);
    QCOMPARE(request.id3Charset, QByteArray("GBK"));
    QVERIFY(request.loudness.mode == loudness::Mode::Album);
}

void MainWindowLogicTest::settingsPageStoresBack_data() {
    using Naming = SettingsPageChoices::Naming;
    QTest::addColumn<QString>("storedPrefix");
    QTest::addColumn<int>("storedConcurrent"); // 0: following the processors
    QTest::addColumn<int>("naming");
    QTest::addColumn<QString>("typedPrefix");
    QTest::addColumn<bool>("changeCount");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("countStored");
    // Choosing song names empties the stored prefix: "CD" goes in and "" comes out, although the
    // prefix field still shows "CD".
    QTest::newRow("song names") << "CD" << 0 << int(Naming::SongNames) << "CD" << false << "" << false;
    // Numbered names need some prefix, so an empty field is stored as "Track".
    QTest::newRow("numbered without a prefix")
        << "" << 0 << int(Naming::Numbered) << "" << false << "Track" << false;
    // With neither button chosen the typed "X" is ignored and the stored "CD" survives.
    QTest::newRow("neither button keeps the naming")
        << "CD" << 0 << int(Naming::Unchosen) << "X" << false << "CD" << false;
    QTest::newRow("a changed count is stored")
        << "" << 0 << int(Naming::SongNames) << "" << true << "" << true;
    QTest::newRow("a stored count stays stored")
        << "" << 3 << int(Naming::SongNames) << "" << false << "" << true;
}

// What the page shows, changed as the user would and stored back: the count of songs at once is
// written only once the user has changed it, so that it follows the processors until then.
void MainWindowLogicTest::settingsPageStoresBack() {
    QFETCH(QString, storedPrefix);
    QFETCH(int, storedConcurrent);
    QFETCH(int, naming);
    QFETCH(QString, typedPrefix);
    QFETCH(bool, changeCount);
    QFETCH(QString, prefix);
    QFETCH(bool, countStored);
    TKestrelSettings settings;
    settings.DefWavFileName = storedPrefix;
    settings.ConcurrentConversions = storedConcurrent;
    settings.InterfaceLanguage = QStringLiteral("xx_YY"); // no language of ours: the locale's
    SettingsPageChoices choices = SettingsPageChoicesOf(settings);
    QCOMPARE(choices.language, QString());
    // The shown count is kept before any change, because with 0 stored it depends on the machine
    // and the test cannot name it in advance.
    const int shown = choices.concurrent;
    // A lone tilde stands for the home folder, and the stored path gains a closing slash.
    choices.wavFolder = QStringLiteral("~");
    choices.naming = SettingsPageChoices::Naming(naming);
    choices.prefix = typedPrefix;
    // The changed count has to differ from the shown one and stay in range, so it goes up by one,
    // or down by one when the maximum is already shown.
    if (changeCount) choices.concurrent = shown < kMostConcurrentConversions ? shown + 1 : shown - 1;
    QCOMPARE(SettingsPageProblem(choices), QString());
    StoreSettingsPageChoices(choices, settings);
    QCOMPARE(settings.WAVTargetPath, QDir::homePath() + u'/');
    QCOMPARE(settings.DefWavFileName, prefix);
    // With 0 stored and the count untouched, 0 must come back and not the number shown. A stored 3
    // is shown as 3 and stays 3.
    QCOMPARE(settings.ConcurrentConversions, countStored ? choices.concurrent : 0);
    // The unknown language was shown as empty, and storing the page replaces "xx_YY" with that
    // empty value.
    QCOMPARE(settings.InterfaceLanguage, QString());
}

void MainWindowLogicTest::missingWavFolderStoresNothing() {
    QTemporaryDir dir;
    SettingsPageChoices choices;
    // Only the path is made up here, nothing is created, so the first check meets a folder that
    // does not exist.
    choices.wavFolder = dir.filePath(QStringLiteral("gone"));
    const QString problem = SettingsPageProblem(choices);
    QVERIFY(problem.contains(choices.wavFolder));
    // A file is no folder either; an empty folder field (no WAV folder) is no problem.
    QVERIFY(test::WriteFile(choices.wavFolder, "x"));
    QVERIFY(!SettingsPageProblem(choices).isEmpty());
    choices.wavFolder.clear();
    QCOMPARE(SettingsPageProblem(choices), QString());
}

// Songs dropped together go in at once; a playlist's songs come where the playlist stood, and what
// follows comes after them.
void MainWindowLogicTest::collectedPathsKeepTheirOrder() {
    using intake::Item;
    // The two playlists in a row and the two songs in a row are there to show that only
    // neighbouring songs are grouped; each playlist gets a call of its own.
    const QList<Item> items{{Item::Song, "/a.mp3"},         {Item::Playlist, "/p.m3u"},
                            {Item::Playlist, "/empty.m3u"}, {Item::Song, "/b.mp3"},
                            {Item::Song, "/c.mp3"},         {Item::Playlist, "/q.m3u"}};
    // Both callbacks write into one list, so it records the order of the calls across songs and
    // playlists as well as their rows.
    QStringList calls;
    InsertCollected(
        items, 1,
        [&](int row, const QStringList &songs) {
            calls << QStringLiteral("%1 %2").arg(row).arg(songs.join(u','));
        },
        [&](int row, const QString &playlist) {
            calls << QStringLiteral("%1 %2").arg(row).arg(playlist);
            return playlist == QLatin1String("/p.m3u") ? 3 : 0;
        });
    // From row 1: one song moves the row to 2, p.m3u reports 3 songs and moves it to 5, empty.m3u
    // reports 0 and leaves it there, two songs move it to 7. The row for what follows therefore
    // rests on the count the playlist callback returns.
    QCOMPARE(calls, (QStringList{"1 /a.mp3", "2 /p.m3u", "5 /empty.m3u", "5 /b.mp3,/c.mp3", "7 /q.m3u"}));
}

void MainWindowLogicTest::workerBesideProgramThenInstalled() {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QCOMPARE(FindWorkerProgram(bin), QString());
    // The path is cleaned here and again on the result below, so that the comparison does not hang
    // on how the way from bin is spelled.
    const QString installed = QDir::cleanPath(InstalledWorkerProgram(bin));
    QVERIFY(QDir().mkpath(QFileInfo(installed).path()));
    QVERIFY(test::WriteFile(installed, "#!/bin/sh\n"));
    QCOMPARE(FindWorkerProgram(bin), QString()); // not executable
    QVERIFY(QFile::setPermissions(installed, QFile::ReadOwner | QFile::ExeOwner));
    QCOMPARE(QDir::cleanPath(FindWorkerProgram(bin)), installed);
    // The installed worker is still in place and executable, so finding this one shows that the
    // program's own folder is searched first.
    const QString beside = bin + QStringLiteral("/kestrel-worker");
    QVERIFY(test::WriteFile(beside, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(beside, QFile::ReadOwner | QFile::ExeOwner));
    QCOMPARE(FindWorkerProgram(bin), beside);
    // An empty engine folder leaves out the --engine option altogether instead of passing an empty
    // argument.
    QCOMPARE(WorkerArguments(QStringLiteral("en"), QString()), (QStringList{"--language", "en"}));
    QCOMPARE(WorkerArguments(QStringLiteral("zh_CN"), QStringLiteral("/opt/q/")),
             (QStringList{"--language", "zh_CN", "--engine", "/opt/q/"}));
}

// The songs come by the names a user reads, and the status line counts the lines passed over.
void MainWindowLogicTest::playlistSongsAndSummary() {
    QTemporaryDir dir;
    // The sub folder must exist, since on Unix a lookup of album/sub/../a.mp3 fails when sub is
    // missing.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("album/sub")));
    QVERIFY(test::WriteFile(dir.filePath(QStringLiteral("album/a.mp3")), "not audio, only a name"));
    const QString playlist = dir.filePath(QStringLiteral("list.m3u"));
    // Of the three lines the first names the song by a detour and comes back as album/a.mp3. The
    // other two name no existing MP3 file, which makes the 2 lines in the summary. The CRLF
    // endings must not become part of the names.
    QVERIFY(test::WriteFile(playlist, "album/sub/../a.mp3\r\nalbum/missing.mp3\r\nalbum/a.wav\r\n"));
    const TKestrelSettings settings;
    const PlaylistSongs read = ReadPlaylistSongs(playlist, settings);
    QVERIFY(read.readable);
    QCOMPARE(read.songs, QStringList{dir.filePath(QStringLiteral("album/a.mp3"))});
    // One entry per accepted song, none for the skipped lines.
    QCOMPARE(read.extInf.size(), 1);
    QCOMPARE(read.summary, QStringLiteral(" 自歌曲清單加入 1 首歌曲. 有 2 行沒有指出存在的 MP3 檔, 已略過."));
    // A list that cannot be opened is told apart from an empty one: readable is false and error
    // says why.
    const PlaylistSongs none = ReadPlaylistSongs(dir.filePath(QStringLiteral("none.m3u")), settings);
    QVERIFY(!none.readable);
    QVERIFY(!none.error.isEmpty());
    QVERIFY(none.songs.isEmpty());
}

void MainWindowLogicTest::playlistNameGetsExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << "/m/list"
                          << "/m/list.m3u";
    QTest::newRow("m3u8 kept") << "/m/list.m3u8"
                               << "/m/list.m3u8";
    QTest::newRow("another kept") << "/m/list.txt"
                                  << "/m/list.txt";
    // The dot of v1.0 belongs to a folder. Looking for the last dot in the whole path would take
    // "0/list" for an extension and add nothing.
    QTest::newRow("a dot in the folder only") << "/m/v1.0/list"
                                              << "/m/v1.0/list.m3u";
}

void MainWindowLogicTest::playlistNameGetsExtension() {
    QFETCH(QString, chosen);
    QTEST(PlaylistFileName(chosen), "name");
}

// This main makes a QCoreApplication, so the tests run without a display. The moc include after it
// is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(MainWindowLogicTest)
#include "main_window_logic_test.moc"
