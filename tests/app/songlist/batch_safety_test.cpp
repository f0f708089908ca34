// SPDX-License-Identifier: MIT
// The batch against what a careless or hostile user gives it, with the real engine and real
// kestrel-worker processes: songs whose WAV names meet the numbered files of another song's rate
// change.
#include "binding/quiver2_component.h"
#include "kestrel_fixture.h"
#include "songlist/batch_report.h"
#include "songlist/song_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace kestrel;

class BatchSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void numberedPartsNeverShareAName_data();
    void numberedPartsNeverShareAName();

private:
    // One second at 44.1 kHz, then one at 22.05 kHz: the engine writes the second to "NAME (2).wav".
    bool MakeRateChange(const QString &path);
    bool RunBatch(SongRunner &runner, const QStringList &songs, const QString &wavFolder);
    QString Path(const QString &name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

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

QTEST_GUILESS_MAIN(BatchSafetyTest)
#include "batch_safety_test.moc"
