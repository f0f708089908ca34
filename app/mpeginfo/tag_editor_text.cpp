// SPDX-License-Identifier: MIT
#include "mpeginfo/tag_editor_text.h"

#include "mpeginfo/genre_names.h"
#include "mpeginfo/locale_text.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestrel {

namespace {

// The file's length in megabytes as its line shows it: one decimal at most ("3.4", "61", ".5"),
// and a file too small for that, which it would round to nothing, to two decimals ("0.05"), so
// that the figure is never empty.
QString Megabytes(qint64 bytes, const QLocale &locale) {
    const double megabytes = double(bytes) / 1048576.0;
    const QString sparse = SparseOneDecimal(megabytes, locale);
    if (!sparse.isEmpty()) return sparse;
    if (bytes <= 0) return QStringLiteral("0");
    // 2000 bytes are about 0.002 MB and would print as 0.00; the floor makes that 0.01.
    return locale.toString(std::max(megabytes, 0.01), 'f', 2);
}

} // namespace

// Builds the lines in a fixed order. Hours, minutes and seconds are padded to two digits but month
// and day are not, so with a colon as separator a stamp reads 2024.3.7 09:05. The markers are
// numbered so that a translation may put them in another order.
QStringList FileInfoLines(const TMPEGAudio &a, const QLocale &locale) {
    const TimeOfDay d = a.DurationTime();
    const QString sep = TimeSeparator(locale);
    const QDateTime stamp = a.FileDateTime();
    // The Chinese window shows these in English; other languages translate them.
    const QString yesNo[2] = {QCoreApplication::translate("TagEditorText", "No"),
                              QCoreApplication::translate("TagEditorText", "Yes")};
    return {
        QCoreApplication::translate("TagEditorText", "檔案長度: %1 (%2MB)")
            .arg(a.FileLength())
            .arg(Megabytes(a.FileLength(), locale)),
        QCoreApplication::translate("TagEditorText", "歌曲長度: %1 (%2 秒)")
            .arg(TwoDigits(d.Hours) + sep + TwoDigits(d.Minutes) + sep + TwoDigits(d.Seconds))
            .arg(a.Duration()),
        QCoreApplication::translate("TagEditorText", "MPEG 版本: %1").arg(a.VersionName()),
        QStringLiteral("MPEG Layer: ") + a.LayerName(),
        QCoreApplication::translate("TagEditorText", "取樣等級: %1Hz").arg(a.SampleRate()),
        a.VariableBitRate()
            ? QCoreApplication::translate("TagEditorText", "位元等級: VBR %1kbps").arg(a.AverageBitRate())
            : QCoreApplication::translate("TagEditorText", "位元等級: %1kbps").arg(a.BitRate()),
        QCoreApplication::translate("TagEditorText", "模式: %1")
            .arg(QCoreApplication::translate("TMPEGAudio", a.ModeName().toLatin1().constData())),
        QCoreApplication::translate("TagEditorText", "版權宣告: %1").arg(yesNo[a.Copyright()]),
        QCoreApplication::translate("TagEditorText", "原創宣告: %1").arg(yesNo[a.Original()]),
        QCoreApplication::translate("TagEditorText", "編修時間: %1.%2.%3 %4")
            .arg(stamp.date().year())
            .arg(stamp.date().month())
            .arg(stamp.date().day())
            .arg(TwoDigits(stamp.time().hour()) + sep + TwoDigits(stamp.time().minute())),
    };
}

QStringList GenreListEntries() {
    QStringList entries;
    // The loop runs one past the last named genre on purpose: the extra entry stands for every
    // number without a name, and GenreEntryFor and GenreForEntry rely on it being last.
    for (int genre = 0; genre <= kGenreCount; ++genre)
        entries << GenreNameOf(genre); // entry 80 is "Unknown"
    return entries;
}

// Numbers outside the list all land on the last entry, so the way back through GenreForEntry does
// not restore them: 100 becomes the last entry and then 255.
int GenreEntryFor(uint8_t genre) {
    return genre < kGenreCount ? genre : kGenreCount;
}

// The last entry and an index of -1 both give 255.
uint8_t GenreForEntry(int entry) {
    return entry >= 0 && entry < kGenreCount ? static_cast<uint8_t>(entry) : uint8_t{255};
}

uint8_t TrackFromText(const QString &text) {
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok, 10);
    // Only the low eight bits are kept: 300 gives 44 and -1 gives 255. Text that is not a whole
    // number, such as "3/12", or one too large for 64 bits gives 0.
    return ok ? static_cast<uint8_t>(number & 0xFF) : uint8_t{0};
}

bool IsFilePattern(const QString &text) {
    return text.isEmpty() || text.endsWith(u'?');
}

QString FolderPart(const QString &path) {
    // Without a slash lastIndexOf gives -1, so the folder is empty and NamePart returns the whole
    // path. "/a/b.mp3" splits into "/a/" and "b.mp3"; the two parts joined always give the path
    // back.
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString NamePart(const QString &path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

TagTexts TagTextsOf(const TMPEGAudio &a) {
    // The stand-in of a file without a tag, in the interface's language; an unchanged field
    // keeps its bytes when the tag is written (ApplyTagTexts compares with what is shown).
    const auto decoded = [&a](const QByteArray &bytes) {
        return bytes == kNoTag ? QCoreApplication::translate("TagEditorText", "[notag]")
                               : a.Codec().Decode(bytes);
    };
    const TagTextCodec &codec = a.Codec();
    // The year is shown up to its first zero byte, so "99" followed by two zeros shows as "99"; a
    // year without a zero byte is shown whole.
    const QByteArray year =
        a.Year().left(a.Year().indexOf('\0') < 0 ? a.Year().size() : a.Year().indexOf('\0'));
    return {decoded(a.Title()), decoded(a.Artist()), decoded(a.Album()), codec.Decode(year),
            decoded(a.Comment())};
}

// Keeps the raw bytes beside the shown texts. Take it before editing starts: ApplyTagTexts and
// Id3v1Cuts tell a changed field by comparing with these texts.
LoadedTag LoadedTagOf(const TMPEGAudio &a) {
    return {TagTextsOf(a), a.Title(), a.Artist(), a.Album(), a.Year(), a.Comment()};
}

// Works in two passes: every field is encoded first, and the setters run only when no character
// was refused. A refusal therefore leaves the audio object untouched and returns the refused
// characters, each once; nullopt means that all five fields were set.
std::optional<QString> ApplyTagTexts(TMPEGAudio &a, const TagTexts &edited, const LoadedTag &loaded) {
    struct Field {
        const QString &edited;
        const QString &loadedText;
        const QByteArray &loadedBytes;
        int width;
        void (TMPEGAudio::*set)(const QByteArray &);
        QByteArray bytes{};
    };
    const TagTexts &shown = loaded.Texts;
    Field fields[] = {
        {edited.Title, shown.Title, loaded.Title, kTagTextWidth, &TMPEGAudio::SetTitle},
        {edited.Artist, shown.Artist, loaded.Artist, kTagTextWidth, &TMPEGAudio::SetArtist},
        {edited.Album, shown.Album, loaded.Album, kTagTextWidth, &TMPEGAudio::SetAlbum},
        {edited.Year, shown.Year, loaded.Year, kTagYearWidth, &TMPEGAudio::SetYear},
        {edited.Comment, shown.Comment, loaded.Comment, kTagTextWidth, &TMPEGAudio::SetComment},
    };
    QString refused;
    for (Field &f : fields) {
        // Encoding the shown text again could lose bytes that did not decode, or write the
        // "[notag]" text into the tag, so an untouched field takes its loaded bytes.
        if (f.edited == f.loadedText) {
            f.bytes = f.loadedBytes;
            continue;
        }
        const TagTextCodec::Encoded e = a.Codec().Encode(f.edited, f.width);
        for (const uint cp : e.refused.toUcs4()) {
            const char32_t c = cp;
            const QString one = QString::fromUcs4(&c, 1);
            if (!refused.contains(one)) refused += one;
        }
        f.bytes = e.bytes;
    }
    if (!refused.isEmpty()) return refused;
    for (Field &f : fields)
        (a.*f.set)(f.bytes);
    return std::nullopt;
}

CopiedTag CopyFromId3v2(const Id3v2Texts &v2, const TagTextCodec &codec) {
    CopiedTag copied;
    // A track above 255 is held at 255, so 300 does not wrap round to 44.
    copied.Track = static_cast<uint8_t>(std::min(v2.Track, 255u));
    // With a track the comment keeps 28 bytes (a zero and the track follow it).
    const int commentWidth = copied.Track != 0 ? kTagTextWidth - 2 : kTagTextWidth;
    const struct {
        const QString &from;
        QString &to;
        int width;
    } fields[] = {{v2.Title, copied.Texts.Title, kTagTextWidth},
                  {v2.Artist, copied.Texts.Artist, kTagTextWidth},
                  {v2.Album, copied.Texts.Album, kTagTextWidth},
                  {v2.Year, copied.Texts.Year, kTagYearWidth},
                  {v2.Comment, copied.Texts.Comment, commentWidth}};
    for (const auto &f : fields) {
        const TagTextCodec::Encoded e = codec.Encode(f.from, f.width);
        // Unlike in ApplyTagTexts, refused characters do not stop the copy; they are gathered for
        // the caller while the field takes what was encoded.
        for (const uint cp : e.refused.toUcs4()) {
            const char32_t c = cp;
            const QString one = QString::fromUcs4(&c, 1);
            if (!copied.Refused.contains(one)) copied.Refused += one;
        }
        // Decoding the cut bytes again makes the field show what the version 1 tag can hold, not
        // the longer version 2 text.
        f.to = codec.Decode(e.bytes);
    }
    // The loop stops before the extra last entry. When no name matches, GenreEntry keeps its
    // initial value.
    for (int genre = 0; genre < kGenreCount; ++genre)
        if (GenreNameOf(genre).compare(v2.Genre.trimmed(), Qt::CaseInsensitive) == 0)
            copied.GenreEntry = genre;
    return copied;
}

QStringList Id3v1Cuts(const TagTexts &edited, const LoadedTag &loaded, const TagTextCodec &codec,
                      bool withTrack) {
    struct Field {
        const char *name;
        const QString &edited;
        const QString &loaded;
        int width;
    };
    // The macro only marks the captions for the translation tools; they are translated when a line
    // is built below.
    const Field fields[] = {
        {QT_TRANSLATE_NOOP("TagEditorText", "標題"), edited.Title, loaded.Texts.Title, kTagTextWidth},
        {QT_TRANSLATE_NOOP("TagEditorText", "演唱"), edited.Artist, loaded.Texts.Artist, kTagTextWidth},
        {QT_TRANSLATE_NOOP("TagEditorText", "專輯"), edited.Album, loaded.Texts.Album, kTagTextWidth},
        {QT_TRANSLATE_NOOP("TagEditorText", "年代"), edited.Year, loaded.Texts.Year, kTagYearWidth},
        {QT_TRANSLATE_NOOP("TagEditorText", "註解"), edited.Comment, loaded.Texts.Comment,
         withTrack ? kTagTextWidth - 2 : kTagTextWidth},
    };
    QStringList cuts;
    for (const Field &f : fields) {
        // ApplyTagTexts writes an unchanged field from its loaded bytes without encoding it, so it
        // loses nothing.
        if (f.edited == f.loaded) continue;
        const TagTextCodec::Encoded encoded = codec.Encode(f.edited, f.width);
        const QString kept = codec.Decode(encoded.bytes);
        // Refused characters are reported by ApplyTagTexts and are no cut. In Big5, a title of 16
        // two-byte characters keeps at most 15 in 30 bytes, so it is listed; a comment beside a
        // track keeps at most 14.
        if (!encoded.ok() || kept == f.edited) continue;
        // All three texts go into one arg call, which fills the markers in a single pass, so a
        // title that contains "%3" is not taken for a marker.
        cuts << QCoreApplication::translate("TagEditorText", "%1: 「%2」→「%3」")
                    .arg(QCoreApplication::translate("TagEditorText", f.name), f.edited, kept);
    }
    return cuts;
}

} // namespace kestrel
