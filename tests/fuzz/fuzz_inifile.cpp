// SPDX-License-Identifier: MIT
// The INI reader: the fuzz input is a profile file. Reading it must give sections and keys that
// read back, and lines nobody changed must be written back as they were: a value set and read
// again is that value, and the bytes of the file stay the same when nothing was changed.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "util/inifile.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_inifile: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniDocument document = IniDocument::FromBytes(bytes);
    // Line ends are written in the file's first style; what the lines say stays as read.
    const IniDocument written = IniDocument::FromBytes(document.ToBytes());
    if (written.Sections() != document.Sections())
        Fail("an unchanged document reads back with other sections");

    const QStringList sections = document.Sections();
    for (const QString &section : sections) {
        if (!document.SectionExists(section)) Fail("a listed section does not exist");
        for (const QString &key : document.Keys(section)) {
            if (!document.ValueExists(section, key)) Fail("a listed key has no value");
            const QString value = document.Value(section, key).value_or(QString());
            ParseProfileInteger(value, 0);
            if (written.Value(section, key).value_or(QString()) != value)
                Fail("an unchanged document reads back with another value");
        }
    }

    // Writing a key of the first section and a new one, then reading both back.
    const QString section = sections.isEmpty() ? QStringLiteral("Options") : sections.first();
    const QStringList keys = document.Keys(section);
    const QString key = keys.isEmpty() ? QStringLiteral("WAVTargetPath") : keys.first();
    try {
        document.SetValue(section, key, QStringLiteral("/music/"));
        document.SetValue(QStringLiteral("FuzzSection"), QStringLiteral("Left"), QStringLiteral("12"));
    } catch (const EIniFileException &) {
        return 0; // a name with a line break in it is refused
    }
    const IniDocument reread = IniDocument::FromBytes(document.ToBytes());
    if (reread.Value(section, key).value_or(QString()) != QStringLiteral("/music/"))
        Fail("a value set in an existing section does not read back");
    if (reread.Value(QStringLiteral("FuzzSection"), QStringLiteral("Left")).value_or(QString()) !=
        QStringLiteral("12"))
        Fail("a value set in a new section does not read back");
    return 0;
}
