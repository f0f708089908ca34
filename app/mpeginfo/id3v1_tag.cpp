// SPDX-License-Identifier: MIT
#include "mpeginfo/id3v1_tag.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr int kTitleOffset = 3;
constexpr int kArtistOffset = 33;
constexpr int kAlbumOffset = 63;
constexpr int kYearOffset = 93;
constexpr int kCommentOffset = 97;
constexpr int kTrackMarkOffset = 125;
constexpr int kTrackOffset = 126;
constexpr int kGenreOffset = 127;

void Put(QByteArray &block, int offset, const QByteArray &text, int width) {
    const qsizetype n = std::min<qsizetype>(text.size(), width);
    std::copy_n(text.constData(), n, block.data() + offset);
}

} // namespace

bool IsId3v1Tag(const QByteArray &block) {
    return block.startsWith("TAG");
}

bool IsExtendedTag(const QByteArray &block) {
    return block.startsWith("TAG+");
}

QByteArray TrimTagText(const QByteArray &raw) {
    QByteArray text = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0'));
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0'))
        --end;
    text.truncate(end);
    return text;
}

Id3v1Fields ParseId3v1Tag(const QByteArray &block) {
    Id3v1Fields f;
    f.Title = TrimTagText(block.mid(kTitleOffset, kTagTextWidth));
    f.Artist = TrimTagText(block.mid(kArtistOffset, kTagTextWidth));
    f.Album = TrimTagText(block.mid(kAlbumOffset, kTagTextWidth));
    f.Year = block.mid(kYearOffset, kTagYearWidth);
    // Only a zero in byte 125 followed by a non-zero byte makes byte 126 a track number; in any
    // other tag (the older layout) the comment has all 30 bytes.
    const bool hasTrack = block.at(kTrackMarkOffset) == '\0' && block.at(kTrackOffset) != '\0';
    f.Comment = TrimTagText(block.mid(kCommentOffset, hasTrack ? kTagTextWidth - 2 : kTagTextWidth));
    f.Track = hasTrack ? static_cast<uint8_t>(block.at(kTrackOffset)) : uint8_t{0};
    f.Genre = static_cast<uint8_t>(block.at(kGenreOffset));
    return f;
}

QByteArray BuildId3v1Tag(const Id3v1Fields &fields) {
    QByteArray block(kTagSize, '\0');
    Put(block, 0, "TAG", 3);
    Put(block, kTitleOffset, fields.Title, kTagTextWidth);
    Put(block, kArtistOffset, fields.Artist, kTagTextWidth);
    Put(block, kAlbumOffset, fields.Album, kTagTextWidth);
    Put(block, kYearOffset, fields.Year, kTagYearWidth);
    // With a track number the comment keeps a zero byte before it, which is what marks byte 126
    // as the track; without one the comment keeps all 30 bytes.
    if (fields.Track != 0) {
        Put(block, kCommentOffset, fields.Comment, kTagTextWidth - 2);
        block[kTrackOffset] = static_cast<char>(fields.Track);
    } else {
        Put(block, kCommentOffset, fields.Comment, kTagTextWidth);
    }
    block[kGenreOffset] = static_cast<char>(fields.Genre);
    return block;
}

} // namespace kestrel
