// SPDX-License-Identifier: MIT
#pragma once
// The ID3 version 2 tag (2.2, 2.3 and 2.4) at the start of an MPEG audio file, read through
// TagLib, and its version 2.4 rewrite. TagLib only ever sees bytes read into memory or a copy of
// the file; the user's file is replaced by a checked copy, never written in place.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kestrel {

// Largest leading tag that is read (cover pictures make tags of a few MiB); a larger one is
// taken as none rather than read whole into memory.
inline constexpr int64_t kId3v2ReadLimit = 32 * 1024 * 1024;

// The text fields that the editor shows beside the version 1 tag.
struct Id3v2Texts {
    QString Title, Artist, Album, Year, Comment, Genre;
    unsigned Track = 0;
    bool operator==(const Id3v2Texts &) const = default;
};

struct Id3v2Fields {
    int MajorVersion = 0; // 2, 3 or 4; 0 when the file has no readable tag
    Id3v2Texts Texts;
    QString AlbumArtist; // TPE2: read for a disc's performer, never written (the editor has no field)
    bool Present() const { return MajorVersion != 0; }
};

// The size of the leading tag (header, body and footer) that head starts with, or 0 when head
// does not start with a tag header. head needs at least the first 10 bytes of the file.
int64_t LeadingId3v2Size(const QByteArray &head);

// Reads the tag that the bytes start with (the first bytes of a file); bytes after the size its
// header declares are not looked at.
Id3v2Fields ParseId3v2Tag(const QByteArray &bytes);
// Reads the leading tag of a file; none when the file has none or it cannot be read.
Id3v2Fields ReadId3v2Tag(const QString &path);

// Writes texts as the file's version 2.4 tag in UTF-8, keeping its other frames and any tags at
// its end (the version 1 tag). TagLib works on a copy beside the file; the copy replaces the file
// only when everything after its leading tag equals the original's and the tag reads back as
// written. Mode, owner and modification time are kept where the system allows. A file without
// any write permission bit is refused (EACCES). Returns 0 or the system's error code (EIO when
// the check failed); on any failure the file is left as it was and no copy remains.
int WriteId3v24Tag(const QString &path, const Id3v2Texts &texts);
// The same as version `majorVersion`: 4 (UTF-8) or 3 (UTF-16, which many car stereos and older
// players need); EINVAL for any other.
int WriteId3v2Tag(const QString &path, const Id3v2Texts &texts, int majorVersion);

} // namespace kestrel
