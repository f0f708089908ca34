// SPDX-License-Identifier: MIT
#include "mpeg_fixtures.h"

#include "mpeginfo/frame_header.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace kestrel::test {

// Shifts of 24, 16, 8 and 0 put the highest byte first, and the cast keeps the low eight bits of
// each: 0xFFFB9064 becomes FF FB 90 64, the order a decoder reads from the file.
QByteArray HeaderBytes(uint32_t header) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(header >> (24 - 8 * i));
    return bytes;
}

QByteArray Frame(uint32_t header) {
    QByteArray frame = HeaderBytes(header);
    // The frame length counts the four header bytes, so kMpeg1Layer3 with its 417 bytes gets 413
    // zeros. The header has to decode to a length of at least 4.
    const int length = DecodeFrameHeader(header, 0).FrameLength;
    frame.append(QByteArray(length - 4, '\0'));
    return frame;
}

QByteArray Frames(uint32_t header, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += Frame(header);
    return bytes;
}

Id3v1Fields SampleTag() {
    Id3v1Fields f;
    f.Title = "Song";
    f.Artist = "ABC";
    f.Album = "Album";
    f.Year = "1999";
    f.Comment = "Note";
    f.Genre = 17;
    f.Track = 3;
    return f;
}

QByteArray Tag(const Id3v1Fields &fields) {
    return BuildId3v1Tag(fields);
}

QByteArray Id3v2Tag(const QByteArray &body) {
    QByteArray bytes("ID3\x03\x00\x00", 6);
    const qsizetype size = body.size(); // syncsafe: seven bits a byte
    // Shifts of 21, 14, 7 and 0 give four bytes with the top bit clear: a body of 300 bytes is
    // written as 00 00 02 2C, since 2 * 128 + 44 = 300. The ten header bytes are not counted.
    for (int shift = 21; shift >= 0; shift -= 7)
        bytes += static_cast<char>((size >> shift) & 0x7F);
    return bytes + body;
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    // An empty result stands for an unreadable file as well as for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QString MakeLameFile(const QTemporaryDir &dir, const QString &name, const QStringList &lameArgs) {
    return MakeLameFile(dir, name, {{"2", "sine", "440"}}, lameArgs);
}

QString MakeLameFile(const QTemporaryDir &dir, const QString &name, const QList<QStringList> &pieces,
                     const QStringList &lameArgs) {
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (sox.isEmpty() || lame.isEmpty()) return QString();
    QStringList parts;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString part = dir.filePath(name + QStringLiteral(".%1.wav").arg(i));
        // -R keeps sox's random numbers the same from run to run, so a noise piece repeats. Every
        // part has the same rate, channels and sample size, which sox needs to join them.
        if (QProcess::execute(sox, QStringList{"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", part, "synth"} +
                                       pieces[i]) != 0)
            return QString();
        parts += part;
    }
    const QString wav = dir.filePath(name + QStringLiteral(".wav"));
    // Given several inputs, sox plays them one after the other into the output, so the order of
    // the pieces is kept.
    if (QProcess::execute(sox, parts + QStringList{wav}) != 0) return QString();
    QStringList args{"--quiet"};
    args += lameArgs;
    args += {wav, dir.filePath(name)};
    // A failed run gives the same empty text as a missing tool, so a caller that skips on it skips
    // for both.
    if (QProcess::execute(lame, args) != 0) return QString();
    return dir.filePath(name);
}

} // namespace kestrel::test
