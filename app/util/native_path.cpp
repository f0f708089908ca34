// SPDX-License-Identifier: MIT
#include "util/native_path.h"

#include <QDir>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t kFirstKeptByte = 0xDC80; // stands for byte 0x80, up to 0xDCFF for 0xFF

// The length of the UTF-8 sequence at `at` (1 to 4), or 0 when the bytes there are none: a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// beyond U+10FFFF.
int Utf8SequenceAt(const QByteArray &bytes, qsizetype at, char32_t &codePoint) {
    // Plain char may be signed, and byte 0x80 would then compare as -128; the cast keeps the range
    // tests below right.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (at + length > bytes.size()) return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E4 B8 AD starts as 0x4, becomes 0x138 and ends as
        // 0x4E2D.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length, so the first two entries only fill places: E0 80 80 gives 0, below 0x800,
    // and is refused. Surrogates must fail as well: ED B2 80 would decode to U+DC80, which
    // NativePath would write as the single byte 80 instead of these three.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

} // namespace

QString PathFromNative(const QByteArray &bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = Utf8SequenceAt(bytes, at, codePoint);
        // Just one byte is consumed, so the next is tested afresh: A4 61 becomes U+DCA4 (0xDC80 +
        // 0xA4 - 0x80) followed by "a".
        if (length == 0) {
            path += QChar(char16_t(kFirstKeptByte + static_cast<unsigned char>(bytes[at]) - 0x80));
            ++at;
            continue;
        }
        path += QString::fromUcs4(&codePoint, 1);
        at += length;
    }
    return path;
}

// Converts the runs of text between kept bytes with toUtf8 and writes each kept byte as itself,
// undoing PathFromNative.
QByteArray NativePath(const QString &path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype textStart = 0;
    const auto flushText = [&](qsizetype end) {
        if (end > textStart) bytes += path.mid(textStart, end - textStart).toUtf8();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // A unit in this range is also the second half of some real characters: U+1F480 is D83D
        // DC80. The look at the unit before it keeps such a pair in the text run.
        const bool kept = unit >= kFirstKeptByte && unit <= 0xDCFF &&
                          (i == 0 || !QChar::isHighSurrogate(path[i - 1].unicode()));
        if (!kept) continue;
        flushText(i);
        bytes += char(unit - kFirstKeptByte + 0x80);
        textStart = i + 1;
    }
    // Writes the text after the last kept byte, or the whole path when there was none.
    flushText(path.size());
    return bytes;
}

// The replacement cannot be undone, so the result is for display and must not be used to open the
// file.
QString ShownPath(const QString &path) {
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown[i].unicode();
        if (unit >= kFirstKeptByte && unit <= 0xDCFF && (i == 0 || !shown[i - 1].isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString AbsolutePath(const QString &path) {
    if (path.startsWith(u'/')) return QDir::cleanPath(path);
    QString folder;
    // With a null buffer getcwd allocates the result itself, hence the free below.
    if (char *working = ::getcwd(nullptr, 0)) {
        folder = PathFromNative(working);
        std::free(working);
    }
    return QDir::cleanPath(folder + u'/' + path);
}

QStringList NativeFolderEntries(const QString &folder) {
    QStringList names;
    DIR *dir = ::opendir(NativePath(folder).constData());
    if (!dir) return names;
    while (const dirent *entry = ::readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry. Names come in the
        // folder's own order, unsorted.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << PathFromNative(name);
    }
    ::closedir(dir);
    return names;
}

NativeKind NativeKindOf(const QString &path) {
    struct stat facts {};
    // Because links are followed, a link whose target is gone counts as Missing, as does a name
    // that stat fails on for another reason.
    if (::stat(NativePath(path).constData(), &facts) != 0) return NativeKind::Missing;
    if (S_ISREG(facts.st_mode)) return NativeKind::File;
    if (S_ISDIR(facts.st_mode)) return NativeKind::Folder;
    return NativeKind::Other;
}
