// SPDX-License-Identifier: MIT
#pragma once
// The ID3 version 1 tag: the last 128 bytes of an MPEG audio file.
//
//   0  "TAG"     3  title (30)   33 artist (30)   63 album (30)   93 year (4)
//   97 comment (30)   127 genre
// A tag with a track number has a zero in byte 125 and the number (not 0) in byte 126, and its
// comment ends at byte 124; any other tag has a 30-byte comment and no track.

#include <QByteArray>
#include <cstdint>

namespace kestrel {

inline constexpr int kTagSize = 128;
inline constexpr int kTagTextWidth = 30;
inline constexpr int kTagYearWidth = 4;
// The extended block some taggers put right before the tag, beginning with "TAG+".
inline constexpr int kExtendedTagSize = 227;

struct Id3v1Fields {
    QByteArray Title;
    QByteArray Artist;
    QByteArray Album;
    QByteArray Year;
    QByteArray Comment;
    uint8_t Genre = 255;
    uint8_t Track = 0;
};

// True when the block starts with the case-sensitive marker "TAG".
bool IsId3v1Tag(const QByteArray &block);
bool IsExtendedTag(const QByteArray &block);

// A tag text ends before its first zero byte and loses its trailing blanks and zero bytes;
// leading blanks stay.
QByteArray TrimTagText(const QByteArray &raw);

// Reads the fields of a 128-byte tag block (the caller has checked the marker).
Id3v1Fields ParseId3v1Tag(const QByteArray &block);

// Builds the 128-byte block: texts copied in and cut to their widths, the rest zero, then the
// genre. With a track (not 0) the comment keeps 28 bytes, then a zero and the track; without one
// it keeps 30.
QByteArray BuildId3v1Tag(const Id3v1Fields &fields);

} // namespace kestrel
