// SPDX-License-Identifier: MIT
// Shared material of Kestrel's tests: MP3 files made by lame from a sox tone, the engine folder,
// and RIFF WAVE facts read back from a file.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace kestrel::test {

// The folder of libquiver2.so (KESTREL_BIN_DIR, with a trailing "/").
QString EngineFolder();
bool EngineAvailable();
bool ToolsAvailable(); // lame and sox
// kestrel-worker beside the engine, and the arguments that point it at the engine.
QString WorkerProgram();
QStringList WorkerArguments();

// Skips a test of the batch when the engine, the worker, lame or sox is missing.
#define KESTREL_REQUIRE_BATCH_TOOLS()                                                                        \
    do {                                                                                                     \
        if (!kestrel::test::EngineAvailable()) QSKIP("libquiver2.so is not built");                          \
        if (!kestrel::test::ToolsAvailable()) QSKIP("lame or sox is not installed");                         \
        if (!QFileInfo(kestrel::test::WorkerProgram()).isExecutable()) QSKIP("kestrel-worker is not built"); \
    } while (false)

// Writes an MP3 file of `seconds` of a tone (made once per process and copied); false on failure.
bool MakeMp3(const QString &path, double seconds = 1.0);
// Writes an MP3 file of a tone: `seconds` at `rate` Hz with `channels` channels, `kbps` kbit/s.
bool MakeTone(const QString &path, int rate, int channels, int seconds, int kbps);
// Writes a variable bit rate MP3 file (lame -V 2) of `seconds`: half a second of noise, then a
// quiet tone, so that the frames at the start are far above the stream's average rate.
bool MakeVariableRateSong(const QString &path, int seconds);
// Appends an ID3 version 1 tag with these texts, encoded in `codePage` (an iconv name).
bool AppendId3v1Tag(const QString &path, const QString &title, const QString &artist,
                    const QByteArray &codePage = "BIG5");
// Writes `bytes` to `path`.
bool WriteFile(const QString &path, const QByteArray &bytes);
// Takes out whatever translations an earlier case installed.
void RemoveTranslations();
QByteArray ReadFile(const QString &path);

struct WaveFacts {
    bool valid = false;
    int channels = 0;
    int rate = 0;
    int bitsPerSample = 0;
    qint64 dataBytes = 0;
    double seconds() const {
        return rate && channels && bitsPerSample ? dataBytes / double(rate * channels * bitsPerSample / 8)
                                                 : 0;
    }
};
// Reads a RIFF WAVE file's format and data chunk, checking the two size fields against the file.
WaveFacts ReadWave(const QString &path);

// A file system of `bytes` (a tmpfs) mounted on the folder `path` for the object's lifetime, so
// that a disk really fills up. Mounting needs root; Mounted() says whether it worked.
class SmallFileSystem {
public:
    // `options` are further tmpfs mount options ("ro", "nr_inodes=2").
    SmallFileSystem(const QString &path, qint64 bytes, const QByteArray &options = QByteArray());
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool Mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// The hidden files in `folder` (the engine's temporary WAV files begin with a dot).
QStringList HiddenFiles(const QString &folder);

// Runs the Qt event loop until `done` or the timeout (ms); returns `done()`.
template <typename Predicate> bool WaitFor(Predicate done, int timeoutMs);

} // namespace kestrel::test

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename Predicate> bool kestrel::test::WaitFor(Predicate done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
