// SPDX-License-Identifier: MIT
// The program's own MPEG file inspector: the fuzz input is a file that TMPEGAudio scans (frame
// search, stream facts, the ID3 version 1 tag), expands every macro item over, and then writes a
// tag to and removes it from. The writes may only change the file's tag: what stays is always a
// leading part of the original bytes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "mpeginfo/mpeg_audio.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_mpeg_scan: %s\n", what);
    std::abort();
}

QByteArray Contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail("the scanned file cannot be read back");
    return file.readAll();
}

// A tag text as it reads: up to its first zero byte, without trailing blanks.
QByteArray Significant(QByteArray text) {
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0) text.truncate(zero);
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

const char *const kEveryItem =
    "%FN%%FP%%VL%%T%%A%%ALB%%Y%%CMNT%%G%%GNR%%TR%%D%%DC%%DF%%L%%FD%%FT%%LC%%LK%%LKC%%LM%%V%%LY%%LYN%"
    "%SR%%SRK%%EP%%EP*%%C%%C*%%O%%O*%%M%%S%%BR%%FL%%SLN%%SL%%SL*%%VD%%VD*%%NL%%TB%%#%";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = QString::fromStdString(kestrel_fuzz::WriteScratchFile("scan.mp3", data, size));
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));

    kestrel::TMPEGAudio audio;
    audio.SetYieldHandler([] {});
    audio.SetMacroDefinition(QString::fromLatin1(kEveryItem));
    audio.SetFileName(path);
    audio.GenreName();
    audio.VersionName();
    audio.LayerName();
    audio.ModeName();
    audio.DurationTime();
    audio.IsValid();
    // Files of up to 5 bytes are too short to hold a frame: they are not measured.
    if (size > 5 && audio.FileLength() != int64_t(size)) Fail("the file length is not the file's");

    // A tag written over whatever the file ends with, then removed again.
    audio.SetTitle(original.left(30));
    audio.SetComment(original.right(28));
    audio.SetTrack(size % 256);
    audio.SetGenre(uint8_t(size % 200));
    if (audio.WriteTag() == 0) {
        const QByteArray written = Contents(path);
        if (written.size() < 128 || written.mid(written.size() - 128, 3) != "TAG")
            Fail("a written file does not end with a tag");
        if (!original.startsWith(written.left(written.size() - 128))) Fail("the tag write changed the audio");
        // The tag is read only from a file in which a frame was found.
        if (audio.IsValid() && Significant(audio.Title()) != Significant(original.left(30)))
            Fail("the written title does not read back");
    }
    const QByteArray beforeRemoval = Contents(path);
    if (audio.RemoveTag() == 0) {
        const QByteArray left = Contents(path);
        if (!beforeRemoval.startsWith(left)) Fail("removing the tag changed the audio");
    }
    return 0;
}
