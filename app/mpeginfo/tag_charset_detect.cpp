// SPDX-License-Identifier: MIT
#include "mpeginfo/tag_charset_detect.h"

#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/posix_file.h"
#include "mpeginfo/tag_text_codec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <unicode/ucsdet.h>

namespace kestrel {

namespace {

#include "mpeginfo/common_hanzi.inc"

// Ranks candidate code pages for the version 1 texts of songs. Samples are grouped by album bytes
// or, without them, by folder, and a group's texts are joined and scored by ICU's detector, by the
// bytes that fail to decode and by how ordinary the decoded text looks. Each group is then ranked
// a second time, once decoded titles, artists and albums have been compared with the version 2
// texts and file names. The set of common characters is built on first use and shared by all later
// calls.
const QSet<char32_t> &CommonHanzi() {
    static const QSet<char32_t> common = [] {
        QSet<char32_t> set;
        for (const char *list : {kCommonTraditionalHanzi, kCommonSimplifiedHanzi})
            for (const char32_t c : QString::fromUtf8(list).toUcs4())
                set.insert(c);
        return set;
    }();
    return common;
}

// The names ICU's detector reports, mapped to the iconv names the tag codec takes. Japanese and
// Korean tags come from Windows taggers, so their Windows forms are taken: plain Shift_JIS reads
// a backslash as a yen sign and a tilde as an overline, and Korean tags use hangul beyond
// EUC-KR. The Latin guesses all stand for the Western code page.
QByteArray CandidateForDetectorName(const char *name) {
    // A detector name outside this table gives an empty array, which DetectorConfidences skips.
    // The values must be spelled as in DetectionCandidates, or RankCharsets would not find their
    // confidence.
    static const QHash<QByteArray, QByteArray> names = {
        {"Big5", "BIG5"},    {"GB18030", "GB18030"},           {"Shift_JIS", "CP932"},
        {"EUC-KR", "CP949"}, {"windows-1252", "WINDOWS-1252"}, {"ISO-8859-1", "WINDOWS-1252"},
        {"UTF-8", "UTF-8"},
    };
    return names.value(QByteArray(name));
}

// Empty bytes count as ASCII, so an empty field never takes part in the cross-check.
bool IsAscii(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

int UndecodableBytes(const TagTextCodec &codec, const QByteArray &bytes) {
    // The codec turns every byte it cannot read into one replacement character; the bytes are
    // never UTF-8 replacement characters themselves in a legacy code page, but in UTF-8 they may be.
    const QString text = codec.Decode(bytes);
    const int shown = static_cast<int>(text.count(QChar::ReplacementCharacter));
    const int genuine = static_cast<int>(bytes.count("\xEF\xBF\xBD"));
    // In UTF-8, three replacement characters shown and two spelled out in the bytes leave one
    // undecodable. The floor of 0 keeps the count from turning into a bonus in Sort.
    return std::max(0, shown - (codec.Charset() == "UTF-8" ? genuine : 0));
}

// On empty input or a detector error the map stays as it was, and RankCharsets then reads a
// confidence of 0 for every candidate.
void DetectorConfidences(const QByteArray &bytes, QHash<QByteArray, int> &confidence) {
    if (bytes.isEmpty()) return;
    UErrorCode status = U_ZERO_ERROR;
    // The detector owns the match array and reads the text in place, so it must stay open until
    // the loop ends; the deleter closes it on every return.
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> detector(ucsdet_open(&status),
                                                                             ucsdet_close);
    if (U_FAILURE(status)) return;
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    int32_t found = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status)) return;
    for (int32_t i = 0; i < found; ++i) {
        // ICU calls do nothing once their status holds a failure, so each match gets a fresh one
        // and a bad match does not spoil those after it.
        UErrorCode matchStatus = U_ZERO_ERROR;
        const QByteArray candidate = CandidateForDetectorName(ucsdet_getName(matches[i], &matchStatus));
        const int value = ucsdet_getConfidence(matches[i], &matchStatus);
        // Two detector names can lead to one candidate: ISO-8859-1 at 30 and windows-1252 at 45
        // leave WINDOWS-1252 at 45, whichever comes first.
        if (U_SUCCESS(matchStatus) && !candidate.isEmpty())
            confidence[candidate] = std::max(confidence.value(candidate), value);
    }
}

// A decoded version 1 text names the song as another source does: equal to the version 2 text
// or its start (version 1 cuts at 30 bytes), or part of the file's name.
bool Confirms(const QString &decoded, const QString &v2, const QString &baseName) {
    const QString text = decoded.trimmed();
    // An empty text is the start of every string and would confirm every code page, so it is
    // turned away before the comparisons.
    if (text.isEmpty() || text.contains(QChar::ReplacementCharacter)) return false;
    if (!v2.isEmpty() && (v2 == text || v2.startsWith(text))) return true;
    return baseName.contains(text);
}

void Sort(QList<CandidateScore> &ranking) {
    const QList<QByteArray> order = DetectionCandidates();
    // A cross-check beats the statistics; bytes that do not decode count against a candidate.
    // Where the statistics say little, an ordinary reading beats a garbled one.
    const bool lowConfidence = std::all_of(ranking.begin(), ranking.end(), [](const CandidateScore &s) {
        return s.Confidence < kLowConfidence;
    });
    const auto key = [lowConfidence](const CandidateScore &s) {
        // With every confidence below 50, a candidate with confidence 30, ordinary share 90 and 2
        // undecodable bytes scores 90 - 20 = 70. Once one candidate reaches 50, the same one
        // scores 30 - 20 = 10. A share of -1 falls back to the confidence.
        const int evidence = lowConfidence && s.Ordinary >= 0 ? s.Ordinary : s.Confidence;
        return evidence - 10 * s.Undecodable;
    };
    std::stable_sort(ranking.begin(), ranking.end(), [&](const CandidateScore &a, const CandidateScore &b) {
        if (a.Matches != b.Matches) return a.Matches > b.Matches;
        if (key(a) != key(b)) return key(a) > key(b);
        // The fixed candidate order settles what is still equal, so BIG5 comes before GB18030 when
        // nothing tells them apart.
        return order.indexOf(a.Charset) < order.indexOf(b.Charset);
    });
}

// The newline after each text keeps a double-byte character cut off at the end of one field from
// pairing with the first byte of the next; it is not a trail byte in any of these code pages.
QByteArray JoinedTexts(const QList<TagSample> &songs, const QList<int> &indices) {
    QByteArray bytes;
    for (int i : indices) {
        const TagSample &s = songs[i];
        for (const QByteArray *field : {&s.Title, &s.Artist, &s.Album, &s.Comment})
            if (!field->isEmpty()) bytes += *field + '\n';
    }
    return bytes;
}

} // namespace

int OrdinaryShare(const QByteArray &charset, const QString &decoded) {
    const bool japanese = charset == "CP932";
    const QList<uint> text = decoded.toUcs4();
    int characters = 0, ordinary = 0;
    if (charset == "WINDOWS-1252") {
        const auto asciiLetter = [&](qsizetype i) {
            // The bounds test lets the caller ask for the neighbours of the first and last
            // character.
            return i >= 0 && i < text.size() && text[i] < 0x80 && QChar::isLetter(text[i]);
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] < 0x80) continue;
            ++characters;
            // "café" has one accented letter beside a plain one and gives 100. Its garbled form
            // "cafÃ©" gives 50: Ã stands beside f, but © is no letter.
            if (QChar::isLetter(text[i]) && (asciiLetter(i - 1) || asciiLetter(i + 1))) ++ordinary;
        }
        // Text without non-ASCII characters has nothing against it and gets 100. The division
        // drops the fraction, so 2 of 3 give 66.
        return characters == 0 ? 100 : ordinary * 100 / characters;
    }
    if (!japanese && charset != "BIG5" && charset != "GB18030") return -1;
    for (const char32_t c : text) {
        if (c < 0x80) continue;
        ++characters;
        const bool han = c >= 0x4E00 && c <= 0x9FFF;
        const bool punctuation = c >= 0x3000 && c <= 0x303F;
        // The range spans hiragana and full-width katakana. Half-width katakana lie outside it and
        // lower the share, as does any kana when the charset is not CP932.
        const bool kana = c >= 0x3041 && c <= 0x30FF;
        if ((han && CommonHanzi().contains(c)) || punctuation || (japanese && kana)) ++ordinary;
    }
    return characters == 0 ? 100 : ordinary * 100 / characters;
}

QList<QByteArray> DetectionCandidates() {
    return {"BIG5", "GB18030", "CP932", "CP949", "WINDOWS-1252", "UTF-8"};
}

QString CandidateLabel(const QByteArray &charset) {
    static const QHash<QByteArray, QString> labels = {
        {"BIG5", "Big5"},
        {"GB18030", "GB18030 (GBK)"},
        {"CP932", "Shift_JIS (CP932)"},
        {"CP949", "EUC-KR (CP949)"},
        {"WINDOWS-1252", "Windows-1252"},
        {"UTF-8", "UTF-8"},
    };
    return labels.value(charset, QString::fromLatin1(charset));
}

QList<CandidateScore> RankCharsets(const QByteArray &bytes) {
    QHash<QByteArray, int> confidence;
    DetectorConfidences(bytes, confidence);
    QList<CandidateScore> ranking;
    for (const QByteArray &charset : DetectionCandidates()) {
        CandidateScore score;
        score.Charset = charset;
        score.Confidence = confidence.value(charset);
        const TagTextCodec codec(charset);
        // A code page the codec cannot use is charged with every byte: 40 bytes cost it 400 points
        // in Sort, which puts it behind the usable ones unless they fail as badly.
        score.Undecodable =
            codec.IsUsable() ? UndecodableBytes(codec, bytes) : static_cast<int>(bytes.size());
        if (codec.IsUsable()) score.Ordinary = OrdinaryShare(charset, codec.Decode(bytes));
        ranking << score;
    }
    Sort(ranking);
    return ranking;
}

QList<AlbumGroup> DetectTagCharsets(const QList<TagSample> &songs) {
    QList<AlbumGroup> groups;
    for (int i = 0; i < songs.size(); ++i) {
        const TagSample &s = songs[i];
        const QString folder = QFileInfo(s.FileName).absolutePath();
        auto same = [&](const AlbumGroup &g) {
            // Songs with an album text are grouped by its bytes alone, even across folders; Folder
            // is then that of the group's first song.
            return s.Album.isEmpty() ? g.AlbumBytes.isEmpty() && g.Folder == folder : g.AlbumBytes == s.Album;
        };
        auto it = std::find_if(groups.begin(), groups.end(), same);
        if (it == groups.end()) {
            groups.append(AlbumGroup{s.Album, folder, {}, {}, false});
            // Appending may move the list's storage, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        it->Songs << i;
    }
    for (AlbumGroup &group : groups) {
        const QByteArray bytes = JoinedTexts(songs, group.Songs);
        group.HasLegacyBytes = !IsAscii(bytes);
        group.Ranking = RankCharsets(bytes);
        for (CandidateScore &score : group.Ranking) {
            const TagTextCodec codec(score.Charset);
            if (!codec.IsUsable()) continue;
            // Each song adds up to three matches, and an album text shared by ten songs counts ten
            // times. The candidates are only counted here; their order must not change until the
            // loop over the ranking is done.
            for (int i : group.Songs) {
                const TagSample &s = songs[i];
                const QString base = QFileInfo(s.FileName).completeBaseName();
                // Only texts with legacy bytes tell code pages apart.
                const struct {
                    const QByteArray &bytes;
                    const QString &v2;
                    const QString &name;
                } checks[] = {{s.Title, s.V2.Title, base},
                              {s.Artist, s.V2.Artist, QString()},
                              {s.Album, s.V2.Album, QString()}};
                for (const auto &c : checks)
                    if (!IsAscii(c.bytes) && Confirms(codec.Decode(c.bytes), c.v2, c.name)) ++score.Matches;
            }
        }
        // The first ranking had no matches to go by. Now a candidate with one match and confidence
        // 10 passes one with confidence 90 and none.
        Sort(group.Ranking);
    }
    return groups;
}

// The group's indices are used unchecked, so songs must be the list the group was made from, in
// the same order.
QList<PreviewRow> PreviewRows(const QList<TagSample> &songs, const AlbumGroup &group,
                              const QByteArray &charset) {
    const TagTextCodec codec(charset);
    QList<PreviewRow> rows;
    for (int i : group.Songs) {
        const TagSample &s = songs[i];
        const std::pair<QString, const QByteArray *> fields[] = {
            {QCoreApplication::translate("TagCharsetDetect", "標題"), &s.Title},
            {QCoreApplication::translate("TagCharsetDetect", "演唱"), &s.Artist},
            {QCoreApplication::translate("TagCharsetDetect", "專輯"), &s.Album},
            {QCoreApplication::translate("TagCharsetDetect", "註解"), &s.Comment}};
        for (const auto &[caption, bytes] : fields)
            if (!bytes->isEmpty()) rows.append(PreviewRow{i, caption, codec.Decode(*bytes)});
    }
    return rows;
}

// The path is filled in first, so a file that cannot be opened or is not a regular one still gives
// a sample with its name and empty texts.
TagSample SampleOfFile(const QString &path) {
    TagSample sample;
    sample.FileName = path;
    try {
        PosixFile file;
        if (file.Open(path, false) != 0 || !file.IsRegular()) return sample;
        // The tag is the last kTagSize bytes; the size test keeps the read offset above zero.
        if (file.Size() > kTagSize) {
            const QByteArray block = file.ReadAt(file.Size() - kTagSize, kTagSize);
            if (IsId3v1Tag(block)) {
                sample.HasId3v1 = true;
                const Id3v1Fields tag = ParseId3v1Tag(block);
                sample.Title = tag.Title;
                sample.Artist = tag.Artist;
                sample.Album = tag.Album;
                sample.Comment = tag.Comment;
            }
        }
    } catch (const InspectorIoError &) {
        return sample;
    }
    // Version 2 texts are read whether or not a version 1 tag was found, but not after a read
    // error above.
    sample.V2 = ReadId3v2Tag(path).Texts;
    return sample;
}

} // namespace kestrel
