// SPDX-License-Identifier: MIT
#include "kestrel_fixture.h"

#include "binding/quiver2_component.h"
#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/tag_text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtEndian>

#include <sys/mount.h>

namespace kestrel::test {

// Gives the tests their raw material: the paths of the engine and the worker, songs synthesised on
// the spot, and small readers and writers to check results with. The song makers chain sox and
// lame through Run, going by way of an intermediate WAV file, and report failure as false instead
// of ending the test. The engine and worker paths start from EngineFolder, which reads the
// environment on each call. ReadWave takes its bytes from ReadFile, so a file that cannot be
// opened ends as facts that are not valid.
QString EngineFolder() {
    QString folder = qEnvironmentVariable("KESTREL_BIN_DIR");
    // Callers append a file name directly, so "/opt/bin" has to become "/opt/bin/". An unset
    // variable leaves just "/".
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

bool EngineAvailable() {
    return QFile::exists(EngineFolder() + QString::fromLatin1(kEngineLibraryName));
}

QString WorkerProgram() {
    return EngineFolder() + QStringLiteral("kestrel-worker");
}

QStringList WorkerArguments() {
    return {QStringLiteral("--engine"), EngineFolder()};
}

bool ToolsAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

// True only for a normal exit with code 0 within 30 seconds; a program that cannot be started also
// gives false. The arguments reach the program without a shell, so paths with spaces need no
// quoting.
static bool Run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool MakeMp3(const QString &path, double seconds) {
    // Lives until the process ends, so each length is encoded once and later calls only copy it.
    // The length is part of the cached name: 1.0 gives "tone-1.mp3" and 2.5 gives "tone-2.5.mp3".
    static QTemporaryDir cache;
    const QString cached = cache.filePath(QStringLiteral("tone-%1.mp3").arg(seconds));
    if (!QFile::exists(cached)) {
        const QString wav = cache.filePath(QStringLiteral("tone.wav"));
        if (!Run(QStringLiteral("sox"),
                 {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                  QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                  QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                  QStringLiteral("440")}))
            return false;
        if (!Run(QStringLiteral("lame"),
                 {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, cached}))
            return false;
    }
    // QFile::copy refuses to overwrite, so a file left at the destination would make it fail.
    QFile::remove(path);
    return QFile::copy(cached, path);
}

bool MakeTone(const QString &path, int rate, int channels, int seconds, int kbps) {
    const QString wav = path + QStringLiteral(".wav");
    const bool made =
        Run(QStringLiteral("sox"),
            {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
             QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wav,
             QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
             QStringLiteral("440")}) &&
        Run(QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-b"), QString::number(kbps), QStringLiteral("-m"),
             channels == 1 ? QStringLiteral("m") : QStringLiteral("j"), wav, path});
    // Removed whether or not the encoding worked, so that no stray WAV file lies beside the song
    // in a folder a test may list.
    QFile::remove(wav);
    return made;
}

bool MakeVariableRateSong(const QString &path, int seconds) {
    const QString noise = path + QStringLiteral(".noise.wav");
    const QString tone = path + QStringLiteral(".tone.wav");
    const QString wav = path + QStringLiteral(".wav");
    const QStringList format{QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                             QStringLiteral("2"),  QStringLiteral("-b"),    QStringLiteral("16")};
    // The two parts share one sample format, so sox can join them by simply taking both as inputs.
    // The tone gets what the noise leaves: 10 seconds become 0.5 of noise and 9.5 of tone.
    // `seconds` must therefore be at least 1.
    const bool made =
        Run(QStringLiteral("sox"),
            QStringList{QStringLiteral("-R"), QStringLiteral("-n")} + format +
                QStringList{noise, QStringLiteral("synth"), QStringLiteral("0.5"),
                            QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.5")}) &&
        Run(QStringLiteral("sox"),
            QStringList{QStringLiteral("-R"), QStringLiteral("-n")} + format +
                QStringList{tone, QStringLiteral("synth"), QString::number(seconds - 0.5),
                            QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                            QStringLiteral("0.3")}) &&
        Run(QStringLiteral("sox"), {noise, tone, wav}) &&
        Run(QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("2"), wav, path});
    QFile::remove(noise);
    QFile::remove(tone);
    QFile::remove(wav);
    return made;
}

bool AppendId3v1Tag(const QString &path, const QString &title, const QString &artist,
                    const QByteArray &codePage) {
    const kestrel::TagTextCodec codec(codePage);
    kestrel::Id3v1Fields fields;
    fields.Title = codec.Encode(title, kestrel::kTagTextWidth).bytes;
    fields.Artist = codec.Encode(artist, kestrel::kTagTextWidth).bytes;
    QFile file(path);
    // An ID3v1 tag is found by its place at the very end of the file, hence the append. A partial
    // write counts as failure.
    return file.open(QIODevice::Append) && file.write(kestrel::BuildId3v1Tag(fields)) == kestrel::kTagSize;
}

void RemoveTranslations() {
    // Reaches only translators that are children of the application object. findChildren returns a
    // list of its own, so deleting while looping does not disturb it.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Walks the chunks from byte 12 until the data chunk. The other fields may already be filled in
// when a later check fails, so look at `valid` before using them.
WaveFacts ReadWave(const QString &path) {
    WaveFacts facts;
    const QByteArray bytes = ReadFile(path);
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return facts;
    // The RIFF size leaves out its own 8-byte header: a file of 176444 bytes must say 176436.
    if (u32(4) != quint32(bytes.size() - 8)) return facts;
    qsizetype at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && size >= 16) {
            if (u16(at + 8) != 1) return facts; // PCM only
            facts.channels = u16(at + 10);
            facts.rate = int(u32(at + 12));
            facts.bitsPerSample = u16(at + 22);
            haveFormat = true;
        } else if (id == "data") {
            // The data chunk has to end exactly where the file does. With a plain 44-byte header
            // it starts at 36, so 176400 bytes of sound need a file of 36 + 8 + 176400 = 176444
            // bytes.
            if (at + 8 + qint64(size) != bytes.size()) return facts;
            facts.dataBytes = size;
            // A data chunk with no PCM format chunk before it is not accepted.
            facts.valid = haveFormat;
            return facts;
        }
        // Chunks are padded to an even length and the size field does not count the padding: size
        // 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return facts;
}

SmallFileSystem::SmallFileSystem(const QString &path, qint64 bytes, const QByteArray &options)
    : path_(QFile::encodeName(path)) {
    QDir().mkpath(path);
    QByteArray data = "size=" + QByteArray::number(bytes) + ",mode=0755";
    unsigned long flags = MS_NOSUID | MS_NODEV;
    // Read-only is a mount flag, while the rest goes to tmpfs as text. With 65536 bytes,
    // "ro,nr_inodes=2" sets MS_RDONLY and gives "size=65536,mode=0755,nr_inodes=2". Splitting an
    // empty array yields one empty item, which is passed over.
    for (const QByteArray &option : options.split(',')) {
        if (option == "ro")
            flags |= MS_RDONLY;
        else if (!option.isEmpty())
            data += ',' + option;
    }
    mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", flags, data.constData()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // Without the check, a failed mount would lead to detaching something else mounted on that
    // folder. MNT_DETACH lets the unmount go ahead even while a file there is still open.
    if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
}

QStringList HiddenFiles(const QString &folder) {
    QStringList hidden;
    // entryList leaves out dot files unless QDir::Hidden is given, and with it still lists the
    // ordinary ones, hence the test of the name.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(u'.')) hidden << name;
    return hidden;
}

} // namespace kestrel::test
