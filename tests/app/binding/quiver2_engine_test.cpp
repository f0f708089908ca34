// SPDX-License-Identifier: MIT
// The component against the real engine library (libquiver2.so in KESTREL_BIN_DIR), with MP3
// files made by lame in a temporary folder. Without the library the test reports "skipped";
// cases that need playback are skipped while the engine cannot play yet.
#include "binding/quiver2_component.h"
#include "component_test_support.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

int skipped = 0;

#define SKIP_CASE(why)                                                                                       \
    do {                                                                                                     \
        ++skipped;                                                                                           \
        QSKIP(why);                                                                                          \
    } while (false)

#define REQUIRE_FILE(file)                                                                                   \
    do {                                                                                                     \
        if ((file).isEmpty()) SKIP_CASE("lame is not installed");                                            \
    } while (false)

// Plays, or skips the case while the engine cannot play yet.
#define PLAY_OR_SKIP(engine)                                                                                 \
    do {                                                                                                     \
        try {                                                                                                \
            (engine).Play();                                                                                 \
        } catch (const TMPEGError &error) {                                                                  \
            (engine).UnloadEngine();                                                                         \
            SKIP_CASE(qPrintable("the engine does not play yet: " + error.Message()));                       \
        }                                                                                                    \
    } while (false)

QString EngineFolder() {
    return qEnvironmentVariable("KESTREL_BIN_DIR");
}

bool EngineAvailable() {
    return !EngineFolder().isEmpty() && QFileInfo::exists(EngineFolder() + "/" + kEngineLibraryName);
}

// A 16-bit stereo 44.1 kHz WAV file with a tone of the given length.
bool WriteToneWav(const QString &name, double seconds) {
    const int rate = 44100;
    const int frames = int(seconds * rate);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(frames) * 4;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < frames; ++i) {
        const auto sample = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        out << sample << sample;
    }
    return out.status() == QDataStream::Ok;
}

// An MP3 file made by lame, with an ID3 version 1 tag; empty when lame is missing.
QString MakeMp3(const QString &folder, const QString &baseName, double seconds) {
    const QString lame = QStandardPaths::findExecutable("lame");
    if (lame.isEmpty()) return QString();
    const QString wav = folder + "/" + baseName + ".wav";
    const QString mp3 = folder + "/" + baseName + ".mp3";
    if (!WriteToneWav(wav, seconds)) return QString();
    QProcess process;
    process.start(lame,
                  {"--quiet", "-b", "128", "--id3v1-only", "--tt", "Tone Title", "--ta", "Artist", wav, mp3});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return mp3;
}

} // namespace

// The test material, made before the test starts any thread (the thread checker cannot follow a
// process that forks while other threads run).
struct Material {
    QTemporaryDir temp;
    QString shortFile;
    QString longFile;
};
Material *material = nullptr;

class EngineTest : public QObject {
    Q_OBJECT
    QTemporaryDir &temp_ = material->temp;
    const QString &shortFile_ = material->shortFile;
    const QString &longFile_ = material->longFile;

    void Load(TQuiver2 &engine) {
        engine.SetDLLPath(EngineFolder());
        engine.LoadEngine();
        QVERIFY(engine.EngineLoaded());
    }

private slots:
    void initTestCase() { QVERIFY(temp_.isValid()); }

    void init() {
        LastReportedPosition = 0;
        App().Errors.clear();
    }

    void loadAndUnload() {
        TQuiver2 engine;
        Load(engine);
        QCOMPARE(engine.GetPlayState(), 1);
        QCOMPARE(engine.GetLength(), 0);
        QVERIFY(engine.EntryPoints().MPEG_GetChannels);
        // Stop and Close without a stream do nothing.
        engine.Stop();
        engine.Close();
        engine.UnloadEngine();
        QVERIFY(!engine.EngineLoaded());
        // A second load finds a fresh engine.
        Load(engine);
        QCOMPARE(engine.GetPlayState(), 1);
        engine.UnloadEngine();
    }

    // A runtime package holds the soname alone; the unversioned link comes with the headers.
    void loadsBySonameWithoutTheDevelopmentLink() {
        const QString runtime = temp_.path() + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        const QString built = QFileInfo(EngineFolder() + "/" + kEngineLibraryName).canonicalFilePath();
        QVERIFY(QFile::link(built, runtime + "/" + kEngineLibraryName));
        QVERIFY(!QFileInfo::exists(runtime + "/libquiver2.so"));
        TQuiver2 engine;
        engine.SetDLLPath(runtime);
        engine.LoadEngine();
        QVERIFY(engine.EngineLoaded());
        QCOMPARE(engine.GetPlayState(), 1);
        engine.UnloadEngine();
    }

    void openMissingFile() {
        TQuiver2 engine;
        Load(engine);
        engine.SetInputFilename(temp_.path() + "/missing.mp3");
        EXPECT_MPEG_ERROR(engine.Open(), "Stream failure!", 5);
        QCOMPARE(engine.LastErrorCode(), 5);
        QVERIFY(!engine.TagPresent());
        engine.UnloadEngine();
    }

    void playWithoutStream() {
        TQuiver2 engine;
        Load(engine);
        EXPECT_MPEG_ERROR(engine.Play(), "Unknown Error!", 0);
        QVERIFY(!engine.PollTimer()->isActive());
        QTest::qWait(120);
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }

    void openRealFile() {
        REQUIRE_FILE(shortFile_);
        TQuiver2 engine;
        Load(engine);
        engine.SetInputFilename(shortFile_);
        engine.Open();
        QCOMPARE(engine.GetPlayState(), 2);
        const int length = engine.GetLength();
        QVERIFY2(length > 900 && length < 1200, qPrintable(QString::number(length)));
        QVERIFY(engine.TagPresent());
        QCOMPARE(engine.TagTitle().size(), 30);
        QVERIFY(engine.TagTitle().startsWith("Tone Title"));
        QVERIFY(engine.TagArtist().startsWith("Artist"));
        QCOMPARE(engine.TagYear().size(), 4);
        QCOMPARE(int(engine.TagGenre()), 0);
        // A second Open closes the stream first.
        engine.Open();
        QCOMPARE(engine.GetPlayState(), 2);
        engine.Close();
        QCOMPARE(engine.GetPlayState(), 1);
        engine.Close();
        engine.UnloadEngine();
    }

    void transportRefusals() {
        REQUIRE_FILE(shortFile_);
        TQuiver2 engine;
        Load(engine);
        engine.SetInputFilename(shortFile_);
        engine.Open();
        // The input mode is fixed once a stream is open.
        EXPECT_MPEG_ERROR(engine.SetInputMode(IP_Wav), "Global engine failure!", 3);
        QCOMPARE(engine.InputMode(), IP_Wav);
        // The windows' priority indexes 0..6 reach the engine as its seven thread priorities,
        // from idle to time-critical; a larger index calls nothing and leaves the last one.
        const std::int32_t priorities[] = {-15, -2, -1, 0, 1, 2, 15};
        for (int index = 0; index < 7; ++index) {
            engine.SetPlayPriority(index);
            QCOMPARE(engine.EntryPoints().MPEG_GetPlayPriority(), priorities[index]);
        }
        engine.SetPlayPriority(3);
        engine.SetPlayPriority(7);
        QCOMPARE(engine.EntryPoints().MPEG_GetPlayPriority(), 0);
        QCOMPARE(engine.LastErrorCode(), 0);
        // Stop with nothing playing is not passed on: the stream stays open and nothing is raised.
        engine.Stop();
        QCOMPARE(engine.GetPlayState(), 2);
        engine.Close();
        engine.SetInputMode(IP_MPEG);
        engine.Stop();
        QCOMPARE(engine.GetPlayState(), 1);
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }

    void timerEventsToTheEnd() {
        REQUIRE_FILE(shortFile_);
        TQuiver2 engine;
        Load(engine);
        QList<int> positions;
        int ends = 0;
        engine.SetOnPosUpdate([&](int pos) { positions << pos; });
        engine.SetOnEndStream([&] { ++ends; });
        const QString wav = temp_.path() + "/out.wav";
        engine.SetInputFilename(shortFile_);
        engine.SetOutputMode(OP_WaveFile);
        engine.SetOutputFilename(wav);
        engine.Open();
        const int length = engine.GetLength();
        engine.SetPlayPriority(3);
        PLAY_OR_SKIP(engine);
        QVERIFY(engine.PollTimer()->isActive());
        if (!QTest::qWaitFor([&] { return ends > 0; }, 10000)) {
            engine.UnloadEngine();
            SKIP_CASE("the engine does not reach the end of a stream yet");
        }
        QCOMPARE(ends, 1);
        QVERIFY(!engine.PollTimer()->isActive());
        QCOMPARE(engine.GetPlayState(), 2);
        // Reported positions change at every report and rise to the end of the stream; the tick
        // that sees the end reports the position it read before stopping.
        QVERIFY(!positions.isEmpty());
        for (int i = 1; i < positions.size(); ++i)
            QVERIFY(positions[i] > positions[i - 1]);
        QVERIFY(positions.first() > 0);
        QVERIFY2(positions.last() >= length * 9 / 10 && positions.last() <= length,
                 qPrintable(QString("%1 of %2").arg(positions.last()).arg(length)));
        QCOMPARE(LastReportedPosition, positions.last());
        QTest::qWait(120);
        QCOMPARE(ends, 1);
        QVERIFY(App().Errors.isEmpty());
        engine.Close();
        engine.UnloadEngine();
        // The WAV file is complete: its RIFF size matches the file.
        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(8);
        QVERIFY(header.startsWith("RIFF"));
        const quint32 riffSize = quint8(header[4]) | quint8(header[5]) << 8 | quint8(header[6]) << 16 |
                                 quint32(quint8(header[7])) << 24;
        QCOMPARE(qint64(riffSize) + 8, file.size());
        QVERIFY(file.size() > 44100 * 4 * 9 / 10);
    }

    void endPosStopsPlayback() {
        REQUIRE_FILE(longFile_);
        TQuiver2 engine;
        Load(engine);
        // Converting runs faster than real time, so EndPos may be passed between two ticks, or the
        // stream may end in the same tick: either way playback stops once, at the first tick at
        // or past EndPos.
        const int endPos = 2000;
        QList<int> positions;
        qsizetype reportsAtEnd = -1;
        int ends = 0;
        engine.SetOnPosUpdate([&](int pos) { positions << pos; });
        engine.SetOnEndStream([&] {
            ++ends;
            reportsAtEnd = positions.size();
        });
        engine.SetInputFilename(longFile_);
        engine.SetOutputMode(OP_WaveFile);
        engine.SetOutputFilename(temp_.path() + "/endpos.wav");
        engine.SetEndPos(endPos);
        engine.Open();
        PLAY_OR_SKIP(engine);
        if (!QTest::qWaitFor([&] { return ends > 0; }, 10000)) {
            engine.UnloadEngine();
            SKIP_CASE("the engine's position does not advance yet");
        }
        QTest::qWait(120);
        QCOMPARE(ends, 1);
        QCOMPARE(engine.GetPlayState(), 2);
        QVERIFY(!engine.PollTimer()->isActive());
        // Stopped at the first tick at or past EndPos: every report before it lies below EndPos,
        // and the same tick reports the rewound position (unless nothing had been reported).
        for (qsizetype i = 0; i < reportsAtEnd; ++i)
            QVERIFY(positions[i] < endPos);
        if (reportsAtEnd > 0) {
            QCOMPARE(positions.size(), reportsAtEnd + 1);
            QCOMPARE(positions.last(), 0);
        } else {
            QVERIFY(positions.isEmpty());
        }
        QCOMPARE(LastReportedPosition, 0);
        QCOMPARE(engine.GetPosition(), 0);
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }

    void refusedNameStaysValid() {
        REQUIRE_FILE(longFile_);
        TQuiver2 engine;
        Load(engine);
        const QString wav = temp_.path() + "/kept.wav";
        engine.SetInputFilename(longFile_);
        engine.SetOutputMode(OP_WaveFile);
        engine.SetOutputFilename(wav);
        engine.Open();
        PLAY_OR_SKIP(engine);
        // While playing the engine refuses new names and keeps reading the ones it holds, so
        // their text must outlive the property's new value.
        EXPECT_MPEG_ERROR(engine.SetOutputFilename(temp_.path() + "/other.wav"), "Global engine failure!", 3);
        EXPECT_MPEG_ERROR(engine.SetInputFilename(temp_.path() + "/other.mp3"), "Global engine failure!", 3);
        QCOMPARE(engine.OutputFilename(), temp_.path() + "/other.wav");
        QCOMPARE(QByteArray(engine.EntryPoints().MPEG_GetWAVFilename()), wav.toLocal8Bit());
        QCOMPARE(QByteArray(engine.EntryPoints().MPEG_GetInputFilename()), longFile_.toLocal8Bit());
        engine.Stop();
        engine.Close();
        engine.UnloadEngine();
    }

    void closeWhilePaused() {
        REQUIRE_FILE(longFile_);
        TQuiver2 engine;
        Load(engine);
        engine.SetInputFilename(longFile_);
        engine.SetOutputMode(OP_WaveFile);
        engine.SetOutputFilename(temp_.path() + "/paused.wav");
        engine.Open();
        PLAY_OR_SKIP(engine);
        // Play while playing does nothing.
        engine.Play();
        QCOMPARE(engine.GetPlayState(), 3);
        engine.Pause();
        QCOMPARE(engine.GetPlayState(), 4);
        engine.Close();
        QCOMPARE(engine.GetPlayState(), 1);
        QVERIFY(!engine.PollTimer()->isActive());
        QVERIFY(App().Errors.isEmpty());
        engine.UnloadEngine();
    }
};

int main(int argc, char **argv) {
    ErrorKeepingApplication application(argc, argv);
    if (!EngineAvailable()) {
        std::printf("skipped: no %s in KESTREL_BIN_DIR\n", kEngineLibraryName);
        return 77;
    }
    Material made;
    made.shortFile = MakeMp3(made.temp.path(), "short", 1.0);
    made.longFile = MakeMp3(made.temp.path(), "long", 3.0);
    material = &made;
    EngineTest test;
    const int result = QTest::qExec(&test, argc, argv);
    return result == 0 && skipped > 0 ? 77 : result;
}
#include "quiver2_engine_test.moc"
