// SPDX-License-Identifier: MIT
// CD audio from the song list against the real engine, real kestrel-worker processes and the real
// CD stage: CD-format WAV files from 48 kHz and 22.05 kHz mono songs (cdrdao and shntool judge
// them), the completion message that names the files that are not CD audio, disc folders in both
// gap modes read by cdrdao and shntool, the refusals before anything is written, a stop that
// leaves nothing, and the hand-over to a burning program (a stand-in on PATH) without a shell.
#include "binding/quiver2_component.h"
#include "cdstage/disc_files.h"
#include "cdstage/disc_plan.h"
#include "kestrel_fixture.h"
#include "mpeginfo/id3v2_tag.h"
#include "songlist/batch_report.h"
#include "songlist/burner_handover.h"
#include "songlist/conversion_workers.h"
#include "songlist/disc_maker.h"
#include "songlist/song_facts.h"
#include "songlist/song_runner.h"
#include "util/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

using namespace kestrel;

namespace {

QString Worker() {
    return test::WorkerProgram();
}

using test::WorkerArguments;

// Runs a program; its exit code, and what it printed on both channels in `output`.
int Run(const QString &program, const QStringList &arguments, QString *output = nullptr,
        const QString &folder = QString()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool Have(const char *tool) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// An MP3 of a tone at `rate` with `channels`, made by sox and lame.
bool MakeMp3(const QString &path, double seconds, int rate, int channels) {
    const QString wav = path + QStringLiteral(".source.wav");
    const bool made =
        Run(QStringLiteral("sox"),
            {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
             QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wav,
             QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440"),
             QStringLiteral("vol"), QStringLiteral("0.5")}) == 0 &&
        Run(QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
             QStringLiteral("--resample"), QString::number(rate / 1000.0), wav, path}) == 0;
    QFile::remove(wav);
    return made;
}

// shntool len's problem columns ("cdr", "WAVE", "problems") of every file, by file name.
QMap<QString, QString> ShntoolProblems(const QString &folder, const QStringList &files) {
    QString output;
    Run(QStringLiteral("shntool"), QStringList{QStringLiteral("len")} + files, &output, folder);
    QMap<QString, QString> problems;
    const QRegularExpression row(
        QStringLiteral(R"(^\s*\S+\s+\d+ B\s+(\S+)\s+(\S+)\s+(\S+)\s+wav\s+\S+\s+(.+\.wav)$)"));
    for (const QString &line : output.split(u'\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            problems[QFileInfo(m.captured(4)).fileName()] =
                m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
    }
    return problems;
}

// The samples of a CD WAV file (behind its 44-byte header).
QByteArray Samples(const QString &path) {
    return test::ReadFile(path).mid(44);
}

// `audio` is `expected` followed by zeros only: fewer than a sector's worth unless `padded`
// (a short track's silence), none at all when `exact`.
bool IsFollowedByZeros(const QByteArray &audio, const QByteArray &expected, bool padded) {
    if (!audio.startsWith(expected)) return false;
    const QByteArray rest = audio.mid(expected.size());
    if (rest.count('\0') != rest.size()) return false;
    return padded || rest.size() / 4 < 588;
}

QByteArray Syncsafe(int size) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[3 - i] = char((size >> (7 * i)) & 0x7F);
    return bytes;
}

// An ID3 version 2.4 tag of UTF-8 text frames ("TALB=Blue;TPE2=The Band"), built as the standard
// lays it out; then, when `v1` is given, an ID3 version 1 tag with its artist and album bytes.
QByteArray TaggedFile(const QString &frames, const QByteArray &v1Artist = {},
                      const QByteArray &v1Album = {}) {
    QByteArray body;
    for (const QString &frame : frames.split(u';', Qt::SkipEmptyParts)) {
        const QByteArray text = frame.mid(5).toUtf8();
        body += frame.left(4).toLatin1() + Syncsafe(int(text.size()) + 1) + QByteArray("\0\0\3", 3) + text;
    }
    QByteArray file;
    if (!body.isEmpty()) file = QByteArray("ID3\4\0\0", 6) + Syncsafe(int(body.size())) + body;
    file += QByteArray(64, '\0'); // stands for the audio: the tags alone are read
    if (!v1Artist.isEmpty() || !v1Album.isEmpty()) {
        QByteArray tag(128, '\0');
        tag.replace(0, 3, "TAG");
        tag.replace(33, int(v1Artist.size()), v1Artist);
        tag.replace(63, int(v1Album.size()), v1Album);
        file += tag;
    }
    return file;
}

QStringList Entries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class CdSonglistTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cdFormatBatchWritesCdAudio_data();
    void cdFormatBatchWritesCdAudio();
    void withoutCdFormatTheMessageNamesTheOtherFiles();
    void longListOfNonCdFilesIsCut();
    void fullDiskWhileMakingCdAudioLeavesNothing();
    void stoppedCdBatchLeavesOnlyWholeFiles();
    void discFolderIsReadByTheTools_data();
    void discFolderIsReadByTheTools();
    void refusedDiscsWriteNothing_data();
    void refusedDiscsWriteNothing();
    void tooLongDiscIsRefusedBeforeConverting();
    void aTrackOfAnotherLengthThanCountedIsRefused();
    void stoppedDiscLeavesNothing();
    void takenNamesAreNotReplaced();
    void burnerIsStartedWithoutAShell_data();
    void burnerIsStartedWithoutAShell();
    void discTitleComesFromTheTags_data();
    void discTitleComesFromTheTags();
    void aPerformerBeyondLatin1LeavesThePerformersOutOfCdText();
    void theNextDiscRemovesWhatAWindowKilledWithItsWorkersLeft();

private:
    // high.mp3 (48 kHz), mono.mp3 (22.05 kHz, one channel) and cd.mp3 (44.1 kHz) of `seconds`,
    // and the folder "wav" for their WAV files; empty when they cannot be made.
    QStringList MakeMixedSongs(double seconds);
    bool RunBatch(SongRunner &runner, const QStringList &songs, const QString &wavFolder);
    bool MakeDisc(DiscMaker &maker, const DiscRequest &request, int concurrency = 4);
    QString Path(const QString &name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

#define REQUIRE_TOOLS() KESTREL_REQUIRE_BATCH_TOOLS()

// The bytes this process and the workers it has waited for handed to write and pwrite so far
// (wchar of /proc/self/io).
qint64 BytesWrittenHere() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar: ")) return line.mid(7).toLongLong();
    return 0;
}

void CdSonglistTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

QStringList CdSonglistTest::MakeMixedSongs(double seconds) {
    QDir().mkpath(Path("wav"));
    const QStringList songs{Path("high.mp3"), Path("mono.mp3"), Path("cd.mp3")};
    const bool made = MakeMp3(songs[0], seconds, 48000, 2) && MakeMp3(songs[1], seconds, 22050, 1) &&
                      MakeMp3(songs[2], seconds, 44100, 2);
    return made ? songs : QStringList();
}

bool CdSonglistTest::RunBatch(SongRunner &runner, const QStringList &songs, const QString &wavFolder) {
    QSignalSpy finished(&runner, &SongRunner::queueFinished);
    runner.Run(songs, true, wavFolder + u'/');
    return test::WaitFor([&] { return finished.count() > 0; }, 120000);
}

bool CdSonglistTest::MakeDisc(DiscMaker &maker, const DiscRequest &request, int concurrency) {
    QSignalSpy finished(&maker, &DiscMaker::finished);
    maker.Start(request, concurrency);
    return test::WaitFor([&] { return finished.count() > 0; }, 180000);
}

void CdSonglistTest::cdFormatBatchWritesCdAudio_data() {
    QTest::addColumn<int>("concurrency");
    // One at a time, CD audio is still made in a worker, not in the window's process.
    QTest::newRow("one at a time") << 1;
    QTest::newRow("three at once") << 3;
}

// 48 kHz stereo, 22.05 kHz mono and 44.1 kHz songs become CD WAV files under the names they
// have without the option, of the length round(n * 44100 / fs); cdrdao and shntool take them.
void CdSonglistTest::cdFormatBatchWritesCdAudio() {
    REQUIRE_TOOLS();
    QFETCH(int, concurrency);
    const QStringList songs = MakeMixedSongs(5);
    QVERIFY(!songs.isEmpty());
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(concurrency, Worker(), WorkerArguments());
    runner.SetCdFormat(true);
    QVERIFY(RunBatch(runner, songs, Path("wav")));
    QVERIFY(runner.InWorkers());
    QVERIFY2(runner.Report().Clean(), qPrintable(runner.Report().Text()));
    QVERIFY(runner.Report().NotCdFormat().isEmpty());
    QCOMPARE(Entries(Path("wav")), (QStringList{"cd.wav", "high.wav", "mono.wav"}));
    for (const QString &name :
         {QStringLiteral("cd.wav"), QStringLiteral("high.wav"), QStringLiteral("mono.wav")}) {
        const test::WaveFacts wav = test::ReadWave(Path("wav/") + name);
        QVERIFY2(wav.valid, qPrintable(name));
        QCOMPARE(wav.rate, 44100);
        QCOMPARE(wav.channels, 2);
        QCOMPARE(wav.bitsPerSample, 16);
        QVERIFY2(std::abs(wav.seconds() - 5.0) < 0.1, qPrintable(QString::number(wav.seconds())));
        QCOMPARE(QFileInfo(Path("wav/") + name).size(), 44 + wav.dataBytes); // the canonical header
    }
    if (Have("shntool")) {
        const auto problems = ShntoolProblems(Path("wav"), {"cd.wav", "high.wav", "mono.wav"});
        QCOMPARE(problems.size(), 3);
        for (auto it = problems.begin(); it != problems.end(); ++it)
            QVERIFY2(it.value().startsWith(u'-'), qPrintable(it.key() + ": " + it.value())); // CD quality
    }
    if (Have("cdrdao")) {
        // cdrdao takes a file as CD audio only at 44.1 kHz, 16 bits, stereo.
        QVERIFY(test::WriteFile(Path("wav/check.toc"),
                                "CD_DA\nTRACK AUDIO\nFILE \"high.wav\" 0\nTRACK AUDIO\nFILE "
                                "\"mono.wav\" 0\n"));
        QString output;
        QCOMPARE(Run(QStringLiteral("cdrdao"), {QStringLiteral("toc-info"), QStringLiteral("check.toc")},
                     &output, Path("wav")),
                 0);
        QVERIFY2(!output.contains(QLatin1String("ERROR")), qPrintable(output));
    }
}

// Without the option the files keep the songs' formats, and the message says which are not CD
// audio and how to get them.
void CdSonglistTest::withoutCdFormatTheMessageNamesTheOtherFiles() {
    REQUIRE_TOOLS();
    const QStringList songs = MakeMixedSongs(2);
    QVERIFY(!songs.isEmpty());
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    for (int concurrency : {1, 3}) {
        SongRunner runner(engine);
        runner.SetWorkers(concurrency, Worker(), WorkerArguments());
        QVERIFY(RunBatch(runner, songs, Path("wav")));
        QCOMPARE(test::ReadWave(Path("wav/high.wav")).rate, 48000);
        QCOMPARE(runner.Report().NotCdFormat().size(), 2);
        const QString text = runner.Report().Text();
        QVERIFY2(text.startsWith(QStringLiteral("已經成功的完成 WAV 轉檔！")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("high.wav (48000 Hz, 2 聲道, 16 位元)")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("mono.wav (")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("cd.wav")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("轉成 CD 格式 (44.1 kHz 16 位元 立體聲)")), qPrintable(text));
    }
}

// A batch of many files that are not CD audio names the first ten and counts the others, so the
// message still fits on the screen.
void CdSonglistTest::longListOfNonCdFilesIsCut() {
    BatchReport report;
    QStringList files;
    for (int i = 1; i <= 25; ++i)
        files << QStringLiteral("song%1.wav (48000 Hz, 2 聲道, 16 位元)").arg(i);
    report.SetNotCdFormat(files);
    const QString text = report.Text();
    QVERIFY2(text.contains(QStringLiteral("下列 25 個 WAV 檔不是 CD 格式")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("song10.wav")));
    QVERIFY(!text.contains(QStringLiteral("song11.wav")));
    QVERIFY(text.contains(QStringLiteral("… 另外 15 個")));
}

// A disk with room for the engine's decoded file of a 22.05 kHz mono song but not for its CD audio
// (four times as large): the batch ends with the full disk said, and neither the decoded file nor
// a part of the CD file is left; a file that had the name keeps its bytes. A disc made there
// fails the same way.
void CdSonglistTest::fullDiskWhileMakingCdAudioLeavesNothing() {
    REQUIRE_TOOLS();
    const QString song = Path("mono.mp3");
    QVERIFY(MakeMp3(song, 5, 22050, 1));
    const QString full = Path("full");
    QDir().mkpath(full);
    test::SmallFileSystem disk(full, 600 * 1024);
    if (!disk.Mounted()) QSKIP("a tmpfs cannot be mounted here (needs root)");
    QVERIFY(test::WriteFile(full + "/mono.wav", "mine"));
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(1, Worker(), WorkerArguments());
    runner.SetCdFormat(true);
    QVERIFY(RunBatch(runner, {song}, full));
    const QString text = runner.Report().Text();
    QVERIFY2(!runner.Report().Clean() && text.contains(QStringLiteral("磁碟已滿")), qPrintable(text));
    QCOMPARE(Entries(full), QStringList{"mono.wav"});
    QCOMPARE(test::ReadFile(full + "/mono.wav"), QByteArray("mine"));

    // A disc folder there: the message names the track file the song was to become, never the
    // hidden file the worker wrote, and the folder goes again.
    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = {song};
    request.folder = full + "/disc";
    QVERIFY(MakeDisc(maker, request, 1));
    const QString said = maker.Outcome().message;
    QVERIFY(!maker.Outcome().made);
    QVERIFY2(said.contains(QStringLiteral("磁碟已滿")) && said.contains(QStringLiteral("01 mono.wav")) &&
                 !said.contains(QStringLiteral(".kestrel-disc")),
             qPrintable(said));
    QCOMPARE(Entries(full), QStringList{"mono.wav"});
}

// Stopped at different moments (while the engine decodes, while the CD stage resamples), a CD
// batch leaves no hidden file, decoded or temporary, not even for names with brackets, and every
// WAV file left is a whole CD file.
void CdSonglistTest::stoppedCdBatchLeavesOnlyWholeFiles() {
    REQUIRE_TOOLS();
    QStringList songs{Path("song [1].mp3")};
    QVERIFY(MakeMp3(songs[0], 60, 48000, 2));
    for (int i = 2; i <= 4; ++i) {
        songs << Path(QStringLiteral("song [%1].mp3").arg(i));
        QVERIFY(QFile::copy(songs[0], songs.back()));
    }
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    for (int delayMs : {30, 120, 250, 500}) {
        const QString folder = Path(QStringLiteral("wav%1").arg(delayMs));
        QDir().mkpath(folder);
        SongRunner runner(engine);
        runner.SetWorkers(2, Worker(), WorkerArguments());
        runner.SetCdFormat(true);
        runner.Run(songs, true, folder + u'/');
        QTest::qWait(delayMs);
        runner.Stop();
        for (const QString &name : Entries(folder)) {
            QVERIFY2(!name.startsWith(u'.'), qPrintable(QStringLiteral("%1 ms: %2").arg(delayMs).arg(name)));
            const test::WaveFacts wav = test::ReadWave(folder + u'/' + name);
            QVERIFY2(wav.valid && wav.rate == 44100 && wav.channels == 2, qPrintable(name));
        }
    }
}

void CdSonglistTest::discFolderIsReadByTheTools_data() {
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("image");
    QTest::newRow("2-second gaps, image") << 2 << true;
    QTest::newRow("gapless") << 0 << false;
}

// A list of a 48 kHz song with an ID3 version 2 title, a 3-second one (padded to 4 s and said), a mono one
// and a song whose ID3 version 1 title is Big5: the tracks named from the titles, every file read by cdrdao
// and shntool as CD audio on sector boundaries, nothing hidden left.
void CdSonglistTest::discFolderIsReadByTheTools() {
    REQUIRE_TOOLS();
    QFETCH(int, gap);
    QFETCH(bool, image);
    // The number that begins a file name is not kept in the title: "03 mono.mp3" is "03 mono.wav".
    const QStringList songs{Path("one.mp3"), Path("short.mp3"), Path("03 mono.mp3"), Path("big5.mp3")};
    QVERIFY(MakeMp3(songs[0], 6.3, 48000, 2));
    QVERIFY(MakeMp3(songs[1], 3, 44100, 2));
    QVERIFY(MakeMp3(songs[2], 5.1, 22050, 1));
    QVERIFY(MakeMp3(songs[3], 4.5, 44100, 2));
    // "歌曲" in Big5 as the version 1 title.
    QByteArray tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 4, QByteArray::fromHex("ba71a6b1"));
    QFile big5(songs[3]);
    QVERIFY(big5.open(QIODevice::Append));
    big5.write(tag);
    big5.close();
    // The version 2 tag's title comes before the version 1 tag's and the file name.
    Id3v2Texts texts;
    texts.Title = QStringLiteral("Première");
    QCOMPARE(WriteId3v24Tag(songs[0], texts), 0);

    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = songs;
    request.folder = Path("disc");
    request.image = image;
    request.gapSeconds = gap;
    const qint64 writtenBefore = BytesWrittenHere();
    QVERIFY(MakeDisc(maker, request));
    const qint64 bytesWritten = BytesWrittenHere() - writtenBefore;
    const DiscOutcome &outcome = maker.Outcome();
    QVERIFY2(outcome.made, qPrintable(outcome.message));
    QStringList expected{"01 Première.wav", "02 short.wav", "03 mono.wav", "04 歌曲.wav", "disc.toc"};
    if (image)
        expected << "disc.cue"
                 << "disc.wav";
    expected.sort();
    QCOMPARE(Entries(Path("disc")), expected);
    // Each song's CD audio is written once, into its track file (and the image): by the workers
    // straight into the disc's files, nothing to a file of its own first that is read back.
    qint64 discBytes = 0;
    for (const QString &name : expected)
        discBytes += QFileInfo(Path("disc/") + name).size();
    QVERIFY2(bytesWritten > discBytes / 2 && bytesWritten <= discBytes * 105 / 100,
             qPrintable(QStringLiteral("%1 bytes written for %2").arg(bytesWritten).arg(discBytes)));
    QCOMPARE(outcome.trackFiles.size(), 4);
    QCOMPARE(outcome.tocFile, Path("disc/disc.toc"));
    QVERIFY2(outcome.message.contains(QStringLiteral("第 02 首「short」只有")), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QStringLiteral("CD-TEXT")), qPrintable(outcome.message));
    // Without gaps the report lists the boundaries that moved to a sector's: the third's to the
    // fourth; those after the first and the short second track stay where their songs meet.
    if (gap == 0)
        QVERIFY2(outcome.message.contains(QStringLiteral("03|04: ")) &&
                     !outcome.message.contains(QStringLiteral("01|02:")) &&
                     !outcome.message.contains(QStringLiteral("02|03:")) &&
                     !outcome.message.contains("+0 個樣本"),
                 qPrintable(outcome.message));
    // The total under the song list, from the songs' facts alone, is the disc to the frame: the
    // 2 s before track 1, the tracks as written, the gaps between them.
    QList<qint64> listed;
    for (const QString &song : songs)
        listed << ReadSongFacts(song, "BIG5").cdFrames;
    quint64 written = 2 * 44100 + quint64(songs.size() - 1) * gap * 44100;
    for (const QString &track : outcome.trackFiles)
        written += quint64(test::ReadWave(track).dataBytes / 4);
    QCOMPARE(TotalOf(listed, gap, 80).discFrames, written);

    if (Have("cdrdao"))
        for (const char *command : {"toc-info", "show-toc"}) {
            QString output;
            QCOMPARE(Run(QStringLiteral("cdrdao"), {QString::fromLatin1(command), QStringLiteral("disc.toc")},
                         &output, Path("disc")),
                     0);
            QVERIFY2(!output.contains(QLatin1String("WARNING")) && !output.contains(QLatin1String("ERROR")),
                     qPrintable(output));
        }
    if (Have("shntool")) {
        QStringList wavs = QDir(Path("disc")).entryList({"*.wav"});
        const auto problems = ShntoolProblems(Path("disc"), wavs);
        QCOMPARE(problems.size(), wavs.size());
        for (auto it = problems.begin(); it != problems.end(); ++it)
            QVERIFY2(it.value() == QLatin1String("--- -- -----"), qPrintable(it.key() + ": " + it.value()));
    }
    // The tracks hold the songs' CD conversions, as a CD-format batch makes them, each followed by
    // its padding only; without gaps, the third track starts where its song starts (the short
    // track before it took all of its song) and the third and fourth join sample-exact, with
    // zeros only at the disc's end.
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(4, Worker(), WorkerArguments());
    runner.SetCdFormat(true);
    QDir().mkpath(Path("cd"));
    QVERIFY(RunBatch(runner, songs, Path("cd")));
    QVERIFY(runner.Report().Clean());
    QList<QByteArray> converted, tracks;
    for (int i = 0; i < songs.size(); ++i) {
        converted << Samples(Path("cd/") + QFileInfo(songs[i]).completeBaseName() + ".wav");
        tracks << Samples(outcome.trackFiles[i]);
        QVERIFY(converted.back().size() > 0);
    }
    QVERIFY(IsFollowedByZeros(tracks[0], converted[0], false));
    QVERIFY(IsFollowedByZeros(tracks[1], converted[1], true)); // 3 s, padded to 4 s
    if (gap > 0) {
        QVERIFY(IsFollowedByZeros(tracks[2], converted[2], false));
        QVERIFY(IsFollowedByZeros(tracks[3], converted[3], false));
    } else {
        QVERIFY(IsFollowedByZeros(tracks[2] + tracks[3], converted[2] + converted[3], false));
        QVERIFY(tracks[2].size() != converted[2].size()); // the boundary moved to a sector's
    }
    if (image) {
        const QByteArray cue = test::ReadFile(Path("disc/disc.cue"));
        QVERIFY(!cue.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(cue.count("FILE "), 1);
        // cdrskin reads the sheet and the image it names; without a burner the stdio drive then
        // refuses audio, which it says only once the sheet is read.
        if (Have("cdrskin")) {
            QString said;
            Run(QStringLiteral("cdrskin"),
                {QStringLiteral("--allow_emulated_drives"), QStringLiteral("dev=stdio:/dev/null"),
                 QStringLiteral("-v"), QStringLiteral("-dummy"), QStringLiteral("-sao"),
                 QStringLiteral("-text"), QStringLiteral("cuefile=disc.cue")},
                &said, Path("disc"));
            QVERIFY2(said.contains("audio track prohibited by non-CD"), qPrintable(said));
            QVERIFY2(!said.contains("ue sheet") && !said.contains("FAILURE"), qPrintable(said));
        }
    }
}

void CdSonglistTest::refusedDiscsWriteNothing_data() {
    QTest::addColumn<int>("copies");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("said");
    QTest::newRow("100 tracks") << 100 << 1.0 << QStringLiteral("最多只能有 99 首: 第 100 首「song100」起");
    // Four songs of 19.5 minutes: 78 minutes and the gaps on a 74-minute disc.
    QTest::newRow("too long") << 4 << 1170.0 << QStringLiteral("比 74 分鐘的光碟多出");
}

// A disc the song list already knows to be too long is refused before any song is converted,
// with the words of the check after the conversion.
void CdSonglistTest::tooLongDiscIsRefusedBeforeConverting() {
    REQUIRE_TOOLS();
    const QString source = Path("source.mp3");
    QVERIFY(MakeMp3(source, 1170.0, 8000, 1));
    DiscRequest request;
    for (int i = 1; i <= 4; ++i) {
        request.songs << Path(QStringLiteral("song%1.mp3").arg(i));
        QVERIFY(QFile::copy(source, request.songs.back()));
        request.cdFrames << ReadSongFacts(request.songs.back(), "BIG5").cdFrames;
    }
    request.folder = Path("disc");
    request.capacityMinutes = 74;
    DiscMaker maker(Worker(), WorkerArguments());
    QSignalSpy progressed(&maker, &DiscMaker::progressed);
    QVERIFY(MakeDisc(maker, request));
    QVERIFY(!maker.Outcome().made);
    QCOMPARE(progressed.count(), 0); // no worker started
    const QString said = maker.Outcome().message;
    QVERIFY2(said.contains(QStringLiteral("比 74 分鐘的光碟多出")) &&
                 said.contains(QStringLiteral("第 04 首「song4」")),
             qPrintable(said));
    QVERIFY(!QFileInfo::exists(Path("disc")));
    // The same disc found too long only after its conversion says the same.
    request.cdFrames.clear();
    DiscMaker late(Worker(), WorkerArguments());
    QVERIFY(MakeDisc(late, request));
    QCOMPARE(late.Outcome().message, said);
}

// Refused discs name the track where they go wrong and leave no file and no folder behind.
void CdSonglistTest::refusedDiscsWriteNothing() {
    REQUIRE_TOOLS();
    QFETCH(int, copies);
    QFETCH(double, seconds);
    QFETCH(QString, said);
    const QString source = Path("source.mp3");
    // Low rate mono keeps the long songs quick to make and to convert.
    QVERIFY(MakeMp3(source, seconds, seconds > 60 ? 8000 : 44100, 1));
    QStringList songs;
    for (int i = 1; i <= copies; ++i) {
        songs << Path(QStringLiteral("song%1.mp3").arg(i));
        QVERIFY(QFile::copy(source, songs.back()));
    }
    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = songs;
    request.folder = Path("disc");
    request.capacityMinutes = 74;
    QVERIFY(MakeDisc(maker, request));
    QVERIFY(!maker.Outcome().made);
    QVERIFY2(maker.Outcome().message.contains(said), qPrintable(maker.Outcome().message));
    if (copies == 4)
        QVERIFY2(maker.Outcome().message.contains(QStringLiteral("第 04 首「song4」")),
                 qPrintable(maker.Outcome().message));
    QVERIFY(!QFileInfo::exists(Path("disc")));
    QCOMPARE(Entries(dir_->path()).filter(QRegularExpression("^\\.")), QStringList());
}

// A worker whose song gives other than the frames the disc's first pass counted (a file that
// changed between the passes) is refused, a frame more or a frame less: the song fails and the
// disc's files are never put in place.
void CdSonglistTest::aTrackOfAnotherLengthThanCountedIsRefused() {
    REQUIRE_TOOLS();
    QVERIFY(MakeMp3(Path("a.mp3"), 4.5, 48000, 2));
    for (const qint64 shift : {qint64(-1), qint64(1)}) {
        ConversionWorkers workers(Worker(), WorkerArguments());
        QSignalSpy finished(&workers, &ConversionWorkers::finished);
        workers.CountDisc({Path("a.mp3")}, {Path("disc/01 a.wav")}, 1);
        QVERIFY(test::WaitFor([&] { return finished.count() == 1; }, 60000));
        QCOMPARE(workers.CdFrames().size(), size_t(1));
        const qint64 counted = workers.CdFrames().at(0);
        QCOMPARE(counted, qint64(4.5 * 44100));
        QVERIFY(QDir().mkpath(Path("disc")));
        const cdstage::DiscPlan plan = cdstage::PlanDisc({{"a", "", quint64(counted + shift)}}, {});
        std::optional<cdstage::DiscFiles> files(std::in_place, plan, NativePath(Path("disc")).toStdString());
        workers.WriteDisc({files->Placement(0)});
        QVERIFY(test::WaitFor([&] { return finished.count() == 2; }, 60000));
        BatchReport report;
        workers.Batch()->FillReport(report);
        QVERIFY(!report.Clean());
        QVERIFY2(report.Text().contains(QStringLiteral("first pass counted")), qPrintable(report.Text()));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, files->Finish());
        files.reset();
        QCOMPARE(Entries(Path("disc")), QStringList());
    }
}

// Stopped while the workers convert: the folder made for the disc goes again with all in it; a
// folder that existed keeps exactly what it had.
void CdSonglistTest::stoppedDiscLeavesNothing() {
    REQUIRE_TOOLS();
    QVERIFY(MakeMp3(Path("long.mp3"), 120, 48000, 2));
    QStringList songs;
    for (int i = 0; i < 4; ++i)
        songs << Path("long.mp3");
    for (bool existing : {false, true}) {
        const QString folder = Path(existing ? "mine" : "new");
        if (existing) QDir().mkpath(folder);
        if (existing) QVERIFY(test::WriteFile(folder + "/keep.txt", "mine"));
        DiscMaker maker(Worker(), WorkerArguments());
        QSignalSpy progressed(&maker, &DiscMaker::progressed);
        DiscRequest request;
        request.songs = songs;
        request.folder = folder;
        maker.Start(request, 2);
        QVERIFY(test::WaitFor([&] { return progressed.count() > 2; }, 60000));
        QVERIFY(maker.Running());
        maker.Stop();
        QVERIFY(!maker.Running());
        QVERIFY(maker.Outcome().stopped);
        if (existing)
            QCOMPARE(Entries(folder), QStringList{"keep.txt"});
        else
            QVERIFY(!QFileInfo::exists(folder));
    }
}

// A folder that already holds a name of the disc refuses it before any song is converted.
void CdSonglistTest::takenNamesAreNotReplaced() {
    REQUIRE_TOOLS();
    QVERIFY(MakeMp3(Path("a.mp3"), 4.2, 44100, 2));
    QDir().mkpath(Path("disc"));
    QVERIFY(test::WriteFile(Path("disc/01 a.wav"), "mine"));
    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = {Path("a.mp3")};
    request.folder = Path("disc");
    QVERIFY(MakeDisc(maker, request));
    QVERIFY(!maker.Outcome().made);
    QVERIFY2(maker.Outcome().message.contains(QStringLiteral("01 a.wav")),
             qPrintable(maker.Outcome().message));
    QCOMPARE(Entries(Path("disc")), QStringList{"01 a.wav"});
    QCOMPARE(test::ReadFile(Path("disc/01 a.wav")), QByteArray("mine"));
}

void CdSonglistTest::burnerIsStartedWithoutAShell_data() {
    QTest::addColumn<QString>("installed"); // the stand-in's name on PATH
    QTest::addColumn<QString>("command");   // BurnCommand
    QTest::addColumn<QStringList>("expected");
    const QString toc = QStringLiteral("/d $(x) ; 'q'/disc.toc");
    const QStringList tracks{QStringLiteral("/d $(x) ; 'q'/01 a.wav"),
                             QStringLiteral("/d $(x) ; 'q'/02 `b`.wav")};
    QTest::newRow("k3b") << "k3b" << QString() << (QStringList{"--audiocd"} + tracks);
    QTest::newRow("brasero") << "brasero" << QString() << (QStringList{"-a"} + tracks);
    QTest::newRow("command with %f") << "burner"
                                     << "burner --toc=%f \"two words\""
                                     << QStringList{"--toc=" + toc, "two words"};
    QTest::newRow("command without %f") << "burner"
                                        << "burner -v" << QStringList{"-v", toc};
}

// The stand-in records the arguments it got, one per line: they arrive exactly as given, with
// the shell's characters in the folder's name untouched.
void CdSonglistTest::burnerIsStartedWithoutAShell() {
    QFETCH(QString, installed);
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    const QString bin = Path("bin");
    QDir().mkpath(bin);
    const QString record = Path("arguments.txt");
    const QString script = bin + u'/' + installed;
    QVERIFY(test::WriteFile(
        script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part' "
                               "&& mv '%1.part' '%1'\n")
                    .arg(record)
                    .toUtf8()));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    if (installed == "brasero" && Have("k3b")) QSKIP("k3b is installed, and comes first");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    const QString toc = QStringLiteral("/d $(x) ; 'q'/disc.toc");
    const QStringList tracks{QStringLiteral("/d $(x) ; 'q'/01 a.wav"),
                             QStringLiteral("/d $(x) ; 'q'/02 `b`.wav")};
    const BurnerLaunch launch = BurnerFor(command, toc, tracks);
    const bool started = StartBurner(launch);
    qputenv("PATH", path);
    QVERIFY(launch.Valid());
    QVERIFY(started);
    QVERIFY(test::WaitFor([&] { return QFileInfo::exists(record); }, 10000));
    QStringList got = QString::fromUtf8(test::ReadFile(record)).split(u'\n');
    got.removeLast();
    QCOMPARE(got, expected);
}

// The disc's title and performer the dialog proposes: the album the songs agree on, the album
// artist, else the artist when every song has the same; version 2 before version 1 (in Big5).
void CdSonglistTest::discTitleComesFromTheTags_data() {
    QTest::addColumn<QStringList>("v2");
    QTest::addColumn<QList<QByteArray>>("v1Artists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("performer");
    QTest::newRow("album artist") << QStringList{"TALB=Blue;TPE1=Anna;TPE2=The Band",
                                                 "TALB=Blue;TPE1=Ben;TPE2=The Band"}
                                  << QList<QByteArray>{{}, {}} << "Blue"
                                  << "The Band";
    QTest::newRow("agreeing artists")
        << QStringList{"TALB=Blue;TPE1=Cleo", "TPE1=Cleo"} << QList<QByteArray>{{}, {}} << "Blue"
        << "Cleo";
    QTest::newRow("one artist missing")
        << QStringList{"TALB=Blue;TPE1=Cleo", "TALB=Blue"} << QList<QByteArray>{{}, {}} << "Blue"
        << "";
    QTest::newRow("disagreeing") << QStringList{"TALB=Red;TPE1=Anna", "TALB=Blue;TPE1=Ben"}
                                 << QList<QByteArray>{{}, {}} << ""
                                 << "";
    // "周" in Big5 is a950 in both version 1 tags; no version 2 tag at all.
    QTest::newRow("version 1 in Big5")
        << QStringList{"", ""} << QList<QByteArray>{QByteArray::fromHex("a950"), QByteArray::fromHex("a950")}
        << "Old" << QStringLiteral("周");
}

void CdSonglistTest::discTitleComesFromTheTags() {
    QFETCH(QStringList, v2);
    QFETCH(QList<QByteArray>, v1Artists);
    QFETCH(QString, title);
    QFETCH(QString, performer);
    QStringList songs;
    for (int i = 0; i < v2.size(); ++i) {
        songs << Path(QStringLiteral("song%1.mp3").arg(i));
        QVERIFY(test::WriteFile(songs.back(),
                                TaggedFile(v2[i], v1Artists[i], v1Artists[i].isEmpty() ? "" : "Old")));
    }
    const DiscTitle disc = DiscTitleOf(songs, "BIG5");
    QCOMPARE(disc.title, title);
    QCOMPARE(disc.performer, performer);
}

// The disc's performer as given: one CD-TEXT cannot carry leaves every performer out, the titles
// stay, and the message says so.
void CdSonglistTest::aPerformerBeyondLatin1LeavesThePerformersOutOfCdText() {
    REQUIRE_TOOLS();
    const QStringList songs{Path("one.mp3"), Path("two.mp3")};
    QVERIFY(MakeMp3(songs[0], 4.2, 44100, 2));
    QVERIFY(MakeMp3(songs[1], 4.2, 44100, 2));
    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = songs;
    request.folder = Path("disc");
    request.albumTitle = QStringLiteral("Blue");
    request.albumPerformer = QStringLiteral("周杰倫");
    QVERIFY(MakeDisc(maker, request));
    const DiscOutcome &outcome = maker.Outcome();
    QVERIFY2(outcome.made, qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(QStringLiteral("CD-TEXT 只有曲名, 沒有演出者")),
             qPrintable(outcome.message));
    const QByteArray toc = test::ReadFile(Path("disc/disc.toc"));
    QVERIFY2(toc.contains("TITLE \"Blue\"") && toc.contains("TITLE \"one\""), toc.constData());
    QVERIFY2(!toc.contains("PERFORMER"), toc.constData());
    if (Have("cdrdao")) {
        QString output;
        QCOMPARE(Run(QStringLiteral("cdrdao"), {QStringLiteral("show-toc"), QStringLiteral("disc.toc")},
                     &output, Path("disc")),
                 0);
        QVERIFY2(!output.contains(QStringLiteral("WARNING")) && !output.contains(QStringLiteral("ERROR")),
                 qPrintable(output));
    }
}

namespace {

// The processes whose parent is `parent`.
QList<pid_t> ChildrenOf(qint64 parent) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    QList<pid_t> children;
    if (!file.open(QIODevice::ReadOnly)) return children;
    for (const QByteArray &pid : file.readAll().split(' '))
        if (pid.trimmed().toInt() > 0) children << pid.trimmed().toInt();
    return children;
}

constexpr char kDiscMakerVariable[] = "KESTREL_TEST_DISC_FOLDER";

// Run as a window that makes a disc of the songs given into the folder in the environment, and
// is killed while at it.
int MakeDiscUntilKilled(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = app.arguments().mid(1);
    request.folder = qEnvironmentVariable(kDiscMakerVariable);
    maker.Start(request, 2);
    return app.exec();
}

} // namespace

// The window and its workers are killed together (kill -9, nobody is left to clean up) while
// the workers write the songs into the disc's files (made at their final size under hidden names
// that bear the window's process id); the next disc into the folder removes what they left, and
// the user's own file there stays.
void CdSonglistTest::theNextDiscRemovesWhatAWindowKilledWithItsWorkersLeft() {
    REQUIRE_TOOLS();
    QVERIFY(test::MakeTone(Path("ten.mp3"), 8000, 1, 10, 16));
    QVERIFY(test::WriteFile(Path("long.mp3"), test::ReadFile(Path("ten.mp3")).repeated(60)));
    QVERIFY(MakeMp3(Path("short.mp3"), 5, 44100, 2));
    const QString folder = Path("disc");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(test::WriteFile(folder + "/.mine", "mine"));
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDiscMakerVariable), folder);
    window.setProcessEnvironment(environment);
    window.start(QCoreApplication::applicationFilePath(), {Path("long.mp3"), Path("long.mp3")});
    QVERIFY(window.waitForStarted(10000));
    // The disc's two track files, the window's.
    const QString ofTheWindow = u'.' + QString::number(window.processId()) + QStringLiteral(".cd-");
    QVERIFY(test::WaitFor(
        [&] {
            const QStringList hidden = test::HiddenFiles(folder);
            return std::count_if(hidden.begin(), hidden.end(),
                                 [&](const QString &name) { return name.contains(ofTheWindow); }) == 2;
        },
        30000));
    const QList<pid_t> workers = ChildrenOf(window.processId());
    QCOMPARE(workers.size(), 2);
    for (const pid_t worker : workers)
        ::kill(worker, SIGKILL);
    ::kill(pid_t(window.processId()), SIGKILL);
    QVERIFY(window.waitForFinished(10000));
    for (const pid_t worker : workers)
        QVERIFY(test::WaitFor([&] { return ::kill(worker, 0) != 0 && errno == ESRCH; }, 10000));
    QVERIFY(test::HiddenFiles(folder).size() > 1);

    DiscMaker maker(Worker(), WorkerArguments());
    DiscRequest request;
    request.songs = {Path("short.mp3")};
    request.folder = folder;
    QVERIFY(MakeDisc(maker, request, 1));
    QVERIFY2(maker.Outcome().made, qPrintable(maker.Outcome().message));
    QCOMPARE(test::HiddenFiles(folder), QStringList{".mine"});
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet(kDiscMakerVariable)) return MakeDiscUntilKilled(argc, argv);
    QCoreApplication app(argc, argv);
    CdSonglistTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "cd_songlist_test.moc"
