// SPDX-License-Identifier: MIT
// The batch against what a careless or hostile user gives it, with the real engine and real
// kestrel-worker processes: songs whose WAV names meet the numbered files of another song's rate
// change; a window killed (kill -9) while its workers write, and the files such a kill leaves; a
// WAV file cut at 4 GiB; songs whose names are not UTF-8 (Big5, Latin-1) dropped as a folder.
#include "binding/quiver2_component.h"
#include "intake/song_intake.h"
#include "kestrel_fixture.h"
#include "songlist/batch_report.h"
#include "songlist/convert_worker_protocol.h"
#include "songlist/leftover_files.h"
#include "songlist/parallel_batch.h"
#include "songlist/song_runner.h"
#include "songlist/wav_size_limit.h"
#include "util/native_path.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

class BatchSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void numberedPartsNeverShareAName_data();
    void numberedPartsNeverShareAName();
    void workerOfAKilledWindowLeavesNothing_data();
    void workerOfAKilledWindowLeavesNothing();
    void nextBatchRemovesWhatEndedProcessesLeft();
    void nextBatchRemovesTheCdFileOfAWorkerKilledWithItsWindow_data();
    void nextBatchRemovesTheCdFileOfAWorkerKilledWithItsWindow();
    void wavCutAtTheSizeLimitIsNoSuccess();
    void namesNotInUtf8AreListedAndConverted_data();
    void namesNotInUtf8AreListedAndConverted();

private:
    // One second at 44.1 kHz, then one at 22.05 kHz: the engine writes the second to "NAME (2).wav".
    bool MakeRateChange(const QString &path);
    bool RunBatch(SongRunner &runner, const QStringList &songs, const QString &wavFolder);
    QString Path(const QString &name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void BatchSafetyTest::initTestCase() {
    // Workers whose window is killed become this process's children, to be waited for.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void BatchSafetyTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QDir().mkpath(Path("wav"));
}

bool BatchSafetyTest::MakeRateChange(const QString &path) {
    if (!test::MakeTone(path + ".first", 44100, 2, 1, 128) ||
        !test::MakeTone(path + ".second", 22050, 2, 1, 64))
        return false;
    const bool written =
        test::WriteFile(path, test::ReadFile(path + ".first") + test::ReadFile(path + ".second"));
    QFile::remove(path + ".first");
    QFile::remove(path + ".second");
    return written;
}

bool BatchSafetyTest::RunBatch(SongRunner &runner, const QStringList &songs, const QString &wavFolder) {
    QSignalSpy finished(&runner, &SongRunner::queueFinished);
    runner.Run(songs, true, wavFolder + u'/');
    return test::WaitFor([&] { return finished.count() > 0; }, 60000);
}

void BatchSafetyTest::numberedPartsNeverShareAName_data() {
    QTest::addColumn<int>("concurrency");
    QTest::addColumn<QString>("secondSong");
    QTest::addColumn<QString>("secondWav");
    // The first song is "x.mp3" with a rate change; the second, at 48 kHz, would have written the
    // name of the first one's numbered file.
    for (int concurrency : {1, 2}) {
        QTest::addRow("x (2).mp3 beside, %d at once", concurrency) << concurrency << "x (2).mp3"
                                                                   << "x (2) [2].wav";
        QTest::addRow("x.mp3 of another folder, %d at once", concurrency) << concurrency << "other/x.mp3"
                                                                          << "x [2].wav";
    }
}

// Every file the engine writes for the first song, its numbered one included, keeps that song's
// audio, and the second song has a name of its own that the message gives.
void BatchSafetyTest::numberedPartsNeverShareAName() {
    KESTREL_REQUIRE_BATCH_TOOLS();
    QFETCH(int, concurrency);
    QFETCH(QString, secondSong);
    QFETCH(QString, secondWav);
    QDir().mkpath(Path("other"));
    QVERIFY(MakeRateChange(Path("x.mp3")));
    QVERIFY(test::MakeTone(Path(secondSong), 48000, 2, 1, 128));
    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(concurrency, test::WorkerProgram(), test::WorkerArguments());
    QVERIFY(RunBatch(runner, {Path("x.mp3"), Path(secondSong)}, Path("wav")));
    // Each song's audio is in a file of its own: one at each rate.
    std::map<int, QString> byRate;
    for (const QString &name : QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden)) {
        const test::WaveFacts wav = test::ReadWave(Path("wav/") + name);
        QVERIFY2(wav.valid && std::abs(wav.seconds() - 1.0) < 0.1, qPrintable(name));
        QVERIFY2(byRate.emplace(wav.rate, name).second, qPrintable(name));
    }
    const std::map<int, QString> expected{{44100, "x.wav"}, {22050, "x (2).wav"}, {48000, secondWav}};
    QCOMPARE(byRate, expected);
    QVERIFY2(runner.Report().Clean(), qPrintable(runner.Report().Text()));
    QCOMPARE(runner.Report().ConvertedWavs(), QStringList({Path("wav/x.wav"), Path("wav/") + secondWav}));
    QVERIFY2(runner.Report().Text().contains(secondWav), qPrintable(runner.Report().Text()));
}

namespace {

// A stand-in for the window: a process that starts kestrel-worker on two pipes and does nothing
// else, so that it can be killed as the window would be.
struct WindowOfAWorker {
    pid_t window = -1;
    pid_t worker = -1;
    int jobs = -1;
    int events = -1;
};

WindowOfAWorker StartWindow() {
    WindowOfAWorker started;
    const QByteArray program = QFile::encodeName(test::WorkerProgram());
    const QByteArray engine = QFile::encodeName(test::EngineFolder());
    std::vector<char *> arguments{const_cast<char *>(program.constData()), const_cast<char *>("--engine"),
                                  const_cast<char *>(engine.constData()), nullptr};
    int jobs[2], events[2], pids[2];
    if (::pipe(jobs) != 0 || ::pipe(events) != 0 || ::pipe(pids) != 0) return started;
    started.window = ::fork();
    if (started.window == 0) {
        const pid_t worker = ::fork();
        if (worker == 0) {
            ::dup2(jobs[0], 0);
            ::dup2(events[1], 1);
            for (int fd : {jobs[0], jobs[1], events[0], events[1], pids[0], pids[1]})
                ::close(fd);
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        (void)!::write(pids[1], &worker, sizeof worker);
        for (int fd : {jobs[0], jobs[1], events[0], events[1], pids[0], pids[1]})
            ::close(fd);
        for (;;)
            ::pause();
    }
    ::close(jobs[0]);
    ::close(events[1]);
    ::close(pids[1]);
    if (::read(pids[0], &started.worker, sizeof started.worker) != sizeof started.worker) started.worker = -1;
    ::close(pids[0]);
    started.jobs = jobs[1];
    started.events = events[0];
    return started;
}

// Waits for a child to end; false after `timeoutMs`.
bool Reaped(pid_t child, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace

namespace {

// 80 three-byte characters: the hidden names beside it are shortened to fit the folder.
QString LongestWavName() {
    return QString(80, QChar(0x6B4C)) + ".wav";
}

// A long song, so that a worker is still at it when it is killed: ten minutes at 8 kHz.
bool MakeLongSong(const QString &path) {
    return test::MakeTone(path + ".ten", 8000, 1, 10, 16) &&
           test::WriteFile(path, test::ReadFile(path + ".ten").repeated(60)) && QFile::remove(path + ".ten");
}

} // namespace

void BatchSafetyTest::workerOfAKilledWindowLeavesNothing_data() {
    QTest::addColumn<bool>("cdFormat");
    QTest::addColumn<QString>("wavName");
    QTest::newRow("WAV") << false << "long.wav";
    QTest::newRow("CD audio") << true << "long.wav";
    QTest::newRow("CD audio, a name near the longest") << true << LongestWavName();
}

// The window is killed while its worker writes: the worker learns of it at once (not only when
// it next writes to the window and dies of the closed pipe) and removes what it had begun.
void BatchSafetyTest::workerOfAKilledWindowLeavesNothing() {
    KESTREL_REQUIRE_BATCH_TOOLS();
    QFETCH(bool, cdFormat);
    QFETCH(QString, wavName);
    QVERIFY(MakeLongSong(Path("long.mp3")));
    WindowOfAWorker window = StartWindow();
    QVERIFY(window.window > 0 && window.worker > 0);
    const QByteArray job = EncodeJob({0, Path("long.mp3"), Path("wav/") + wavName, cdFormat});
    QCOMPARE(::write(window.jobs, job.constData(), size_t(job.size())), ssize_t(job.size()));
    QVERIFY(test::WaitFor([&] { return !test::HiddenFiles(Path("wav")).isEmpty(); }, 20000));

    ::kill(window.window, SIGKILL);
    QVERIFY(Reaped(window.window, 5000));
    ::close(window.jobs);
    ::close(window.events);
    QVERIFY2(Reaped(window.worker, 20000), "the worker did not end");
    QCOMPARE(test::HiddenFiles(Path("wav")), QStringList());
    QVERIFY(!QFileInfo::exists(Path("wav/") + wavName));
}

void BatchSafetyTest::nextBatchRemovesTheCdFileOfAWorkerKilledWithItsWindow_data() {
    QTest::addColumn<QString>("wavName");
    QTest::newRow("short name") << "long.wav";
    QTest::newRow("a name near the longest") << LongestWavName();
}

// The window and its worker are killed together while the CD stage writes (nobody is left to
// clean up): the next batch into the folder removes the CD file's temporary.
void BatchSafetyTest::nextBatchRemovesTheCdFileOfAWorkerKilledWithItsWindow() {
    KESTREL_REQUIRE_BATCH_TOOLS();
    QFETCH(QString, wavName);
    QVERIFY(MakeLongSong(Path("long.mp3")));
    QVERIFY(test::MakeMp3(Path("x.mp3"), 1));
    WindowOfAWorker window = StartWindow();
    QVERIFY(window.window > 0 && window.worker > 0);
    const QByteArray job = EncodeJob({0, Path("long.mp3"), Path("wav/") + wavName, true});
    QCOMPARE(::write(window.jobs, job.constData(), size_t(job.size())), ssize_t(job.size()));
    // The CD stage's file, not the engine's ".part".
    QVERIFY(test::WaitFor(
        [&] {
            const QStringList hidden = test::HiddenFiles(Path("wav"));
            return std::any_of(hidden.begin(), hidden.end(),
                               [](const QString &name) { return !name.endsWith(".part"); });
        },
        20000));
    ::kill(window.worker, SIGKILL);
    ::kill(window.window, SIGKILL);
    QVERIFY(Reaped(window.window, 5000));
    QVERIFY(Reaped(window.worker, 5000));
    ::close(window.jobs);
    ::close(window.events);
    QVERIFY(!test::HiddenFiles(Path("wav")).isEmpty());

    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(1, test::WorkerProgram(), test::WorkerArguments());
    QVERIFY(RunBatch(runner, {Path("x.mp3")}, Path("wav")));
    QCOMPARE(test::HiddenFiles(Path("wav")), QStringList());
    QVERIFY(QFileInfo::exists(Path("long.mp3")));
}

// What processes that no longer run left in the WAV folder goes at the next batch into it; what
// a running process writes, and other hidden files, stay.
void BatchSafetyTest::nextBatchRemovesWhatEndedProcessesLeft() {
    KESTREL_REQUIRE_BATCH_TOOLS();
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForFinished(5000));
    const QString dead = QString::number(ended.processId() > 0 ? ended.processId() : 999999999);
    const QString alive = QString::number(::getppid());
    const QStringList left{
        ".a.wav." + dead + ".part", ".a (2).wav." + dead + "-3.part", ".kestrel-disc." + dead + ".03.wav",
        "..kestrel-disc." + dead + ".01.wav." + dead + ".part", ".01 a.wav." + dead + ".cd-a1B2c3"};
    const QStringList kept{".a.wav." + alive + ".part",
                           ".kestrel-disc." + alive + ".01.wav",
                           ".notes.part",
                           ".a.wav.part",
                           ".hidden",
                           ".01 a.wav." + alive + ".cd-a1B2c3"};
    // What a writer leaves begins as a WAV file; a user's own file that only has such a name stays.
    const QByteArray wavStart("RIFF\0\0\0\0WAVEfmt ", 16);
    for (const QString &name : left + kept)
        QVERIFY(test::WriteFile(Path("wav/") + name, wavStart));
    const QString usersOwn = ".notes.txt." + dead + ".part";
    QVERIFY(test::WriteFile(Path("wav/") + usersOwn, "the user's notes"));
    // A link of such a name is no temporary of the engine's, which writes regular files only.
    const QString link = ".c.wav." + dead + ".part";
    QVERIFY(QFile::link(Path("x.mp3"), Path("wav/") + link));
    QVERIFY(test::MakeMp3(Path("x.mp3"), 1));

    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(2, test::WorkerProgram(), test::WorkerArguments());
    QVERIFY(RunBatch(runner, {Path("x.mp3")}, Path("wav")));
    QVERIFY2(runner.Report().Clean(), qPrintable(runner.Report().Text()));
    QStringList expected = kept;
    expected << link << usersOwn;
    expected.sort();
    QCOMPARE(test::HiddenFiles(Path("wav")), expected);
    QCOMPARE(test::ReadFile(Path("wav/") + usersOwn), QByteArray("the user's notes"));
}

namespace {

// A 16-bit stereo WAV file whose data chunk is `dataBytes` long, the data a hole in the file (no
// disk taken for 4 GiB of silence).
bool WriteSparseWav(const QString &path, quint64 dataBytes) {
    QByteArray header("RIFF....WAVEfmt \x10\0\0\0\1\0\2\0\x44\xAC\0\0\x10\xB1\x02\0\4\0\x10\0data....", 44);
    qToLittleEndian<quint32>(quint32(36 + dataBytes), header.data() + 4);
    qToLittleEndian<quint32>(quint32(dataBytes), header.data() + 40);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.resize(qint64(44 + dataBytes));
}

} // namespace

// A song whose WAV file stopped at the largest size a WAV file holds (an eight-hour recording)
// is not whole: the message says which file was cut, and does not call the batch a success.
void BatchSafetyTest::wavCutAtTheSizeLimitIsNoSuccess() {
    const quint64 largest = 0xFFFFFFFFull - 36 - (0xFFFFFFFFull - 36) % 4;
    QVERIFY(WriteSparseWav(Path("wav/eight hours.wav"), 1000));
    QVERIFY(WriteSparseWav(Path("wav/eight hours (2).wav"), largest));
    QVERIFY(WriteSparseWav(Path("wav/short.wav"), 4000));
    QCOMPARE(CutAtSizeLimit(Path("wav/eight hours.wav")), QStringList({Path("wav/eight hours (2).wav")}));
    QVERIFY(CutAtSizeLimit(Path("wav/short.wav")).isEmpty());
    QVERIFY(WriteSparseWav(Path("wav/eight hours.wav"), largest));
    QCOMPARE(CutAtSizeLimit(Path("wav/eight hours.wav")).size(), 2);

    BatchReport report;
    report.Converted(Path("long.mp3"), Path("wav/eight hours.wav"));
    report.Converted(Path("short.mp3"), Path("wav/short.wav"));
    report.SetCutAtSizeLimit(CutAtSizeLimit(Path("wav/eight hours.wav")));
    QVERIFY(!report.Clean());
    const QString text = report.Text();
    QVERIFY2(!text.startsWith(QStringLiteral("已經成功")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("4 GiB")) && text.contains(Path("wav/eight hours (2).wav")) &&
                 !text.contains("short.wav"),
             qPrintable(text));

    // The batch in worker processes (CD audio among it, cut there too) looks at its songs' files
    // the same way.
    ParallelBatch batch({Path("long.mp3"), Path("short.mp3")},
                        {Path("wav/eight hours.wav"), Path("wav/short.wav")}, {}, 2);
    batch.TakeNext();
    batch.TakeNext();
    batch.Converted(0);
    batch.Converted(1);
    BatchReport fromWorkers;
    batch.FillReport(fromWorkers);
    QCOMPARE(fromWorkers.CutAtSizeLimit(), CutAtSizeLimit(Path("wav/eight hours.wav")));
    QVERIFY(!fromWorkers.Clean());
}

void BatchSafetyTest::namesNotInUtf8AreListedAndConverted_data() {
    QTest::addColumn<int>("concurrency");
    QTest::newRow("in the window's process") << 1;
    QTest::newRow("in workers") << 2;
}

// A folder of an older system's archive: "音樂.mp3" in Big5 and "café.mp3" in Latin-1 beside a
// UTF-8 name. All three are listed, shown with replacement characters, and converted into WAV
// files of the same bytes.
void BatchSafetyTest::namesNotInUtf8AreListedAndConverted() {
    KESTREL_REQUIRE_BATCH_TOOLS();
    QFETCH(int, concurrency);
    QDir().mkpath(Path("archive"));
    const QList<QByteArray> names{"\xAD\xB5\xBC\xD6", "caf\xE9", "plain"};
    for (const QByteArray &name : names) {
        QVERIFY(test::MakeMp3(Path("made.mp3"), 1));
        const QByteArray target = QFile::encodeName(Path("archive/")) + name + ".mp3";
        QCOMPARE(::rename(QFile::encodeName(Path("made.mp3")).constData(), target.constData()), 0);
    }
    QStringList songs;
    for (const intake::Item &item : intake::Collect({Path("archive")}))
        songs << item.path;
    QCOMPARE(songs.size(), 3);
    QStringList shown;
    for (const QString &song : songs)
        shown << ShownPath(QFileInfo(song).fileName());
    QCOMPARE(shown, QStringList({QStringLiteral("caf\uFFFD.mp3"), QStringLiteral("plain.mp3"),
                                 QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD.mp3")}));

    TQuiver2 engine;
    engine.SetDLLPath(test::EngineFolder());
    engine.LoadEngine();
    SongRunner runner(engine);
    runner.SetWorkers(concurrency, test::WorkerProgram(), test::WorkerArguments());
    QVERIFY(RunBatch(runner, songs, Path("wav")));
    QVERIFY2(runner.Report().Clean(), qPrintable(runner.Report().Text()));
    QCOMPARE(runner.Report().ConvertedWavs().size(), 3);
    // Each WAV file bears its song's bytes; read back under a plain name.
    for (const QByteArray &name : names) {
        const QByteArray wav = QFile::encodeName(Path("wav/")) + name + ".wav";
        QCOMPARE(::rename(wav.constData(), QFile::encodeName(Path("wav/check.wav")).constData()), 0);
        const test::WaveFacts facts = test::ReadWave(Path("wav/check.wav"));
        QVERIFY2(facts.valid && std::abs(facts.seconds() - 1.0) < 0.1, name.toHex().constData());
    }
    for (const QString &entry : NativeFolderEntries(Path("wav")))
        QVERIFY2(!entry.startsWith(u'.'), qPrintable(ShownPath(entry)));
    // QTemporaryDir passes over such names too: they go by their bytes.
    for (const QString &folder : {Path("archive"), Path("wav")})
        for (const QString &entry : NativeFolderEntries(folder))
            ::unlink(NativePath(folder + u'/' + entry).constData());
}

QTEST_GUILESS_MAIN(BatchSafetyTest)
#include "batch_safety_test.moc"
