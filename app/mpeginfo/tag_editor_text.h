// SPDX-License-Identifier: MIT
#pragma once
// What the tag editor window shows and takes, kept apart from its widgets: the ten lines of
// stream facts, the genre list entries, the track box, and the tag boxes as tag bytes.

#include "mpeginfo/genre_names.h"
#include "mpeginfo/mpeg_audio.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrel {

// The ten lines of the file information memo.
QStringList FileInfoLines(const TMPEGAudio &audio, const QLocale &locale);

// The entries of the genre list: the 80 names in number order, then "Unknown".
QStringList GenreListEntries();
// The entry that shows a genre number: the number itself for 0..79, "Unknown" otherwise.
int GenreEntryFor(uint8_t genre);
// The genre byte for a list entry: 255 for "Unknown" or no entry.
uint8_t GenreForEntry(int entry);

// The track box as a decimal number (0 when it is not one), reduced to its low 8 bits.
uint8_t TrackFromText(const QString &text);

// True for a text that names no file to load: empty, or a pattern such as "*.mp?".
bool IsFilePattern(const QString &text);
// The folder part of a path, up to and including its last "/"; empty without one.
QString FolderPart(const QString &path);
// The name part of a path, after its last "/".
QString NamePart(const QString &path);

// The text boxes of the tag, as the interface shows them.
struct TagTexts {
    QString Title, Artist, Album, Year, Comment;
    bool operator==(const TagTexts &) const = default;
};

// The tag boxes as a load filled them: the texts shown, and the inspector's bytes behind them.
struct LoadedTag {
    TagTexts Texts;
    QByteArray Title, Artist, Album, Year, Comment;
};

// The tag texts of the inspector decoded for the boxes (the year up to its first zero byte).
TagTexts TagTextsOf(const TMPEGAudio &audio);
LoadedTag LoadedTagOf(const TMPEGAudio &audio);

// Puts every edited box into the inspector in its code page, whatever an earlier write that was
// not carried out left there. A box the user left as it was loaded gets the loaded bytes back,
// so bytes that do not decode survive a write. When a character cannot be held by the code
// page, nothing is changed and the refused characters are returned.
std::optional<QString> ApplyTagTexts(TMPEGAudio &audio, const TagTexts &edited, const LoadedTag &loaded);

// The version 1 boxes filled from the version 2 tag: each text encoded in the code page and cut
// to its tag width without splitting a character (the comment leaves room for the track), then
// decoded again, so the boxes show what a write stores.
struct CopiedTag {
    TagTexts Texts;
    int GenreEntry = kGenreCount; // "Unknown" for a genre without a version 1 number
    uint8_t Track = 0;
    QString Refused; // characters the code page cannot hold; nothing is copied when not empty
};
CopiedTag CopyFromId3v2(const Id3v2Texts &v2, const TagTextCodec &codec);

// The edited version 1 boxes that a write must cut to fit their tag widths (the comment keeps
// 28 bytes when a track number follows it), one line each: "標題: 「full text」→「what fits」".
// Boxes left as loaded are written as they were and never listed.
QStringList Id3v1Cuts(const TagTexts &edited, const LoadedTag &loaded, const TagTextCodec &codec,
                      bool withTrack);

} // namespace kestrel
