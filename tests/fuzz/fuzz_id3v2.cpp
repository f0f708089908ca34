// SPDX-License-Identifier: MIT
// The ID3 version 2 tag through TagLib as Kestrel uses it: the fuzz input is a file whose leading
// tag is read from memory and from the file, and then rewritten as version 2.4 through the
// checked copy. A write may only change the leading tag; a refused one leaves the file alone.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "mpeginfo/id3v2_tag.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_id3v2: %s\n", what);
    std::abort();
}

QByteArray Contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail("the file cannot be read back");
    return file.readAll();
}

QByteArray AfterLeadingTag(const QByteArray &bytes) {
    return bytes.mid(std::min<qsizetype>(bytes.size(), kestrel::LeadingId3v2Size(bytes.left(10))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QString::fromStdString(kestrel_fuzz::WriteScratchFile("tag.mp3", data, size));

    const kestrel::Id3v2Fields inMemory = kestrel::ParseId3v2Tag(original);
    const kestrel::Id3v2Fields fromFile = kestrel::ReadId3v2Tag(path);
    if (inMemory.MajorVersion != fromFile.MajorVersion || !(inMemory.Texts == fromFile.Texts))
        Fail("the file and its bytes read differently");

    // What was read, with a few changes, written back as version 2.4.
    kestrel::Id3v2Texts texts = fromFile.Texts;
    texts.Title += QString::fromLatin1(original.left(12));
    texts.Track = unsigned(size % 300);
    const int code = kestrel::WriteId3v24Tag(path, texts);
    const QByteArray after = Contents(path);
    if (code != 0) {
        if (after != original) Fail("a refused write changed the file");
    } else if (AfterLeadingTag(after) != AfterLeadingTag(original)) {
        Fail("the write changed more than the leading tag");
    }
    return 0;
}
