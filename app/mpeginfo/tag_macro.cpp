// SPDX-License-Identifier: MIT
// The tag macro language: literal text with items between percent signs. An item is
// %CODE[,ALIGN[,WIDTH[,FILL]]]% (a colon may stand for the comma before the width); the code
// names a fact of the inspector, and each code has a default width and alignment.

#include "mpeginfo/field_split.h"
#include "mpeginfo/locale_text.h"
#include "mpeginfo/mpeg_audio.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace kestrel {

namespace {

// Expands a macro by walking it from percent sign to percent sign: ExpandMacro copies the literal
// text and hands each pair of signs, with what is between, to ExpandMacroItem. That one splits the
// item, gets its value from a numeric character code or from the kCodes table, and lets Align cut
// and pad it. The table is constant and the methods here are const, so an expansion keeps no state
// for the next. Expanded values are not scanned again, so a percent sign in a title stays plain
// text.
const QString kNoEnd = QStringLiteral("<<<ERROR!!! No end of item definition!>>>");
const QString kCommas = QStringLiteral(",");
const QString kCommasAndColons = QStringLiteral(",:");

using ValueOf = QString (*)(const TMPEGAudio &, const QLocale &);

// One row of the code table. The value is a plain function pointer, so the lambdas in kCodes must
// stay without captures to convert to it. The width and alignment apply when an item gives no
// valid alignment letter, the width also when it asks for 0.
struct MacroCode {
    const char *longCode;
    const char *shortCode;
    int width;
    char align;
    ValueOf value;
};

// Blanks only: a tab or a line break inside a tag text is part of it.
QString TrimBlanks(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

// The text ends at the first zero byte, and the cut comes before decoding so that bytes behind it
// never reach the decoder. Blanks are trimmed afterwards, so Align pads from the text itself and
// not from blanks stored in the tag.
QString TagValue(const TMPEGAudio &a, const QByteArray &bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return TrimBlanks(a.Codec().Decode(zero < 0 ? bytes : bytes.left(zero)));
}

QString YesNo(bool set) {
    return set ? QStringLiteral("Yes") : QStringLiteral("No");
}
QString Star(bool set) {
    return set ? QStringLiteral("*") : QStringLiteral(" ");
}

QString FolderOf(const QString &path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

// Keeps what follows the last of the three separators, whichever it is: "C:\MUSIC" gives "MUSIC".
// Without any of them cut stays -1 and the whole label is returned.
QString VolumeValue(const QString &label) {
    qsizetype cut = -1;
    for (QChar c : {QChar(u'\\'), QChar(u'/'), QChar(u':')})
        cut = std::max(cut, label.lastIndexOf(c));
    return label.mid(cut + 1);
}

QString FormatFileDate(const QDateTime &stamp) {
    const QDate d = stamp.date();
    return TwoDigits(d.day()) + u'.' + TwoDigits(d.month()) + u'.' + QString::number(d.year());
}

QString FormatFileTime(const QDateTime &stamp, const QLocale &locale) {
    const QTime t = stamp.time();
    const QString sep = TimeSeparator(locale);
    return TwoDigits(t.hour()) + sep + TwoDigits(t.minute()) + sep + TwoDigits(t.second());
}

// Long form, short form, default width and alignment, value.
const MacroCode kCodes[] = {
    {"NEWLINE", "NL", 2, 'L', [](const TMPEGAudio &, const QLocale &) { return QStringLiteral("\r\n"); }},
    {"SOFTNEWLINE", "#", 0, 'L', [](const TMPEGAudio &, const QLocale &) { return QString(); }},
    {"TAB", "TB", 1, 'L', [](const TMPEGAudio &, const QLocale &) { return QStringLiteral("\t"); }},
    {"FILENAME", "FN", 40, 'L',
     [](const TMPEGAudio &a, const QLocale &) {
         return a.FileName().mid(a.FileName().lastIndexOf(u'/') + 1);
     }},
    {"FILEPATH", "FP", 40, 'L', [](const TMPEGAudio &a, const QLocale &) { return FolderOf(a.FileName()); }},
    {"VOLUMELABEL", "VL", 11, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return VolumeValue(a.VolumeLabel()); }},
    {"TITLE", "T", 30, 'L', [](const TMPEGAudio &a, const QLocale &) { return TagValue(a, a.Title()); }},
    {"ARTIST", "A", 30, 'L', [](const TMPEGAudio &a, const QLocale &) { return TagValue(a, a.Artist()); }},
    {"ALBUM", "ALB", 35, 'L', [](const TMPEGAudio &a, const QLocale &) { return TagValue(a, a.Album()); }},
    {"YEAR", "Y", 4, 'L', [](const TMPEGAudio &a, const QLocale &) { return TagValue(a, a.Year()); }},
    {"COMMENT", "CMNT", 30, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return TagValue(a, a.Comment()); }},
    {"GENRE", "G", 25, 'L', [](const TMPEGAudio &a, const QLocale &) { return a.GenreName(); }},
    {"GENRENR", "GNR", 3, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.Genre()); }},
    {"TRACK", "TR", 3, 'R', [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.Track()); }},
    {"DURATION", "D", 4, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.Duration()); }},
    {"DURATIONCOMMA", "DC", 5, 'R',
     [](const TMPEGAudio &a, const QLocale &l) { return WithThousands(a.Duration(), l); }},
    {"DURATIONFORM", "DF", 5, 'R',
     [](const TMPEGAudio &a, const QLocale &l) {
         const TimeOfDay t = a.DurationTime();
         return TwoDigits(t.Minutes) + TimeSeparator(l) + TwoDigits(t.Seconds);
     }},
    {"LENGTH", "L", 9, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.FileLength()); }},
    {"FILEDATE", "FD", 10, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return FormatFileDate(a.FileDateTime()); }},
    {"FILETIME", "FT", 8, 'L',
     [](const TMPEGAudio &a, const QLocale &l) { return FormatFileTime(a.FileDateTime(), l); }},
    {"LENGTHCOMMA", "LC", 12, 'R',
     [](const TMPEGAudio &a, const QLocale &l) { return WithThousands(a.FileLength(), l); }},
    {"LENGTHKB", "LK", 6, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.FileLength() / 1024); }},
    {"LENGTHKBCOMMA", "LKC", 8, 'R',
     [](const TMPEGAudio &a, const QLocale &l) {
         // Rounded to the nearest whole number, where LENGTHKB drops the remainder: 1536 bytes
         // give 2 here and 1 there.
         return WithThousands(std::llround(static_cast<double>(a.FileLength()) / 1024.0), l);
     }},
    {"LENGTHMB", "LM", 5, 'R',
     [](const TMPEGAudio &a, const QLocale &l) { return OneDecimal(a.FileLength() / 1048576.0, l); }},
    {"VERSION", "V", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return a.VersionName(); }},
    {"LAYER", "LY", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return a.LayerName(); }},
    {"LAYERNR", "LYN", 1, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.Layer()); }},
    {"SAMPLERATE", "SR", 5, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.SampleRate()); }},
    {"SAMPLERATEKB", "SRK", 4, 'R',
     [](const TMPEGAudio &a, const QLocale &l) { return OneDecimal(a.SampleRate() / 1000.0, l); }},
    {"ERRORPROT", "EP", 3, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return YesNo(a.ErrorProtection()); }},
    {"ERRORPROT*", "EP*", 1, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return Star(a.ErrorProtection()); }},
    {"COPYRIGHT", "C", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return YesNo(a.Copyright()); }},
    {"COPYRIGHT*", "C*", 1, 'L', [](const TMPEGAudio &a, const QLocale &) { return Star(a.Copyright()); }},
    {"ORIGINAL", "O", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return YesNo(a.Original()); }},
    {"ORIGINAL*", "O*", 1, 'L', [](const TMPEGAudio &a, const QLocale &) { return Star(a.Original()); }},
    {"MODE", "M", 12, 'L', [](const TMPEGAudio &a, const QLocale &) { return a.ModeName(); }},
    {"STEREO", "S", 6, 'L',
     [](const TMPEGAudio &a, const QLocale &) {
         return a.Mode() == 3 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
     }},
    {"BITRATE", "BR", 3, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.BitRate()); }},
    {"FRAMELENGTH", "FL", 4, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.FrameLength()); }},
    {"SELECTEDNR", "SLN", 3, 'R',
     [](const TMPEGAudio &a, const QLocale &) { return QString::number(a.Selected()); }},
    {"SELECTED", "SL", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return YesNo(a.Selected() != 0); }},
    {"SELECTED*", "SL*", 3, 'L',
     [](const TMPEGAudio &a, const QLocale &) { return Star(a.Selected() != 0); }},
    {"VALID", "VD", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return YesNo(a.IsValid()); }},
    {"VALID*", "VD*", 3, 'L', [](const TMPEGAudio &a, const QLocale &) { return Star(a.IsValid()); }},
};

// The comparison is exact, so the caller has to pass the code in upper case. The result points
// into the constant table and is not owned by the caller; null means there is no such code.
const MacroCode *FindCode(const QString &code) {
    for (const MacroCode &c : kCodes)
        if (code == QLatin1String(c.longCode) || code == QLatin1String(c.shortCode)) return &c;
    return nullptr;
}

bool IsCharacterCode(const QString &code) {
    for (QChar c : code)
        if (!c.isDigit() && c != u'.') return false;
    return !code.isEmpty();
}

// The character whose code is the low byte of the number; never the zero character.
QString CharacterFor(const QString &code) {
    // 65 gives "A", and so does 321, since 321 - 256 = 65. Text that toInt refuses, such as 6.5
    // (IsCharacterCode lets dots through) or a number too large for int, gives character 1, as
    // does 256 with its low byte of 0.
    bool ok = false;
    const int number = code.toInt(&ok, 10);
    const int low = ok ? (number & 0xFF) : 1;
    return QString(QChar(static_cast<char16_t>(low == 0 ? 1 : low)));
}

// The text before any zero character, without leading and trailing blanks.
QString TrimItemField(const QString &field) {
    const qsizetype zero = field.indexOf(QChar(u'\0'));
    return TrimBlanks(zero < 0 ? field : field.left(zero));
}

// Widest field an item can ask for. A macro is the user's text: an item such as %T,L,999999999%
// must not make the expansion claim gigabytes; no display field is anywhere near this wide.
constexpr int kMaxItemWidth = 4096;

// Cuts first and pads after, so surplus is never negative for the widths ExpandMacroItem passes.
// Widths count UTF-16 units, not columns on the screen.
QString Align(const QString &value, QChar align, int width, QChar fill) {
    width = std::min(width, kMaxItemWidth);
    const QString cut = value.left(width);
    const qsizetype surplus = width - cut.size();
    switch (align.unicode()) {
    case u'L':
        return cut + QString(surplus, fill);
    case u'R':
        return QString(surplus, fill) + cut;
    case u'C':
        // An odd surplus puts the extra fill character on the right: a value of 4 characters in a
        // width of 7 gets 1 before it and 2 after.
        return QString(surplus / 2, fill) + cut + QString(surplus - surplus / 2, fill);
    // Of the letters ExpandMacroItem accepts, T is the one that arrives here: the value goes out
    // whole, whatever the width.
    default:
        return value;
    }
}

} // namespace

// Needs the item with both its percent signs. The alignment decides how the width is read: %T%
// cuts or pads to the default 30, %T,L% gives the bare title, %T,L,0% falls back to 30 and
// %T,L,10% takes 10.
QString TMPEGAudio::ExpandMacroItem(const QString &item) const {
    const QString inside = item.mid(1, item.size() - 2);
    const QString code = TrimItemField(GetField(inside, 1, kCommas)).toUpper();
    // Two percent signs in a row have nothing between them, which is how a macro writes a literal
    // percent sign.
    if (code.isEmpty()) return QStringLiteral("%");

    QString value;
    int defaultWidth = 0;
    QChar defaultAlign = u'L';
    if (IsCharacterCode(code)) {
        value = CharacterFor(code);
        defaultWidth = 1;
    } else if (const MacroCode *known = FindCode(code)) {
        value = known->value(*this, QLocale());
        defaultWidth = known->width;
        defaultAlign = QChar(known->align);
    } else {
        return item; // copied through, modifiers and all
    }

    bool isNumber = false;
    int width = TrimItemField(GetField(inside, 3, kCommasAndColons)).toInt(&isNumber, 10);
    // toInt gives 0 on failure, which would look like a request for the default width; -1 keeps a
    // missing width apart from a written 0.
    if (!isNumber) width = -1;
    const QString alignField = TrimItemField(GetField(inside, 2, kCommasAndColons)).toUpper();
    // Just the first letter counts, so "right" works like "R". The blank stands for no alignment
    // and fails the letter test below.
    QChar align = alignField.isEmpty() ? QChar(u' ') : alignField[0];
    const QString fillField = TrimItemField(GetField(inside, 4, kCommas));
    const QChar fill = fillField.isEmpty() ? QChar(u' ') : fillField[0];

    if (!QStringLiteral("CLRT").contains(align)) {
        // A width without a valid alignment letter is not taken.
        align = defaultAlign;
        width = 0;
    }
    if (width < 0) return value;
    if (width == 0) width = defaultWidth;
    return Align(value, align, width, fill);
}

// Signs are paired strictly from left to right. In "50% off %T%" the first item is "% off %",
// which is copied through as unknown; the last sign then has no partner, so the result is "50% off
// T" followed by the error text.
QString TMPEGAudio::ExpandMacro(const QString &macro) const {
    QString result;
    qsizetype pos = 0;
    while (pos < macro.size()) {
        const qsizetype open = macro.indexOf(u'%', pos);
        if (open < 0) {
            result += macro.mid(pos);
            break;
        }
        result += macro.mid(pos, open - pos);
        const qsizetype close = macro.indexOf(u'%', open + 1);
        // What follows the lone sign is dropped; what was expanded before it is kept, with the
        // error text at its end.
        if (close < 0) {
            result += kNoEnd;
            break;
        }
        result += ExpandMacroItem(macro.mid(open, close - open + 1));
        pos = close + 1;
    }
    return result;
}

} // namespace kestrel
