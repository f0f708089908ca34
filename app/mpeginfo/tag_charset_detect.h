// SPDX-License-Identifier: MIT
#pragma once
// Guesses the legacy code page of ID3 version 1 tags. One 30-byte field says too little for a
// statistical detector, so the bytes of all the songs of an album are judged together, and the
// guess is checked against what else names the songs: the file names and the ID3 version 2
// texts. A code page whose decoding of a title equals one of those wins over any statistics.

#include "mpeginfo/id3v2_tag.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrel {

// The code pages offered (iconv names), in the order shown when nothing tells them apart.
QList<QByteArray> DetectionCandidates();
// The name a user knows a candidate by.
QString CandidateLabel(const QByteArray &charset);

// What is known of one song.
struct TagSample {
    QString FileName;                         // full path
    QByteArray Title, Artist, Album, Comment; // the ID3 version 1 bytes, trimmed
    bool HasId3v1 = false;
    Id3v2Texts V2; // empty without a version 2 tag
};

struct CandidateScore {
    QByteArray Charset;
    int Confidence = 0;  // the statistical detector's 0..100
    int Matches = 0;     // texts whose decoding equals a file name or a version 2 text
    int Undecodable = 0; // bytes that do not decode in this code page
    // How ordinary the decoded text is for its script, 0..100 (OrdinaryShare); -1 for code
    // pages whose everyday characters are not known here.
    int Ordinary = -1;
};

// Below this best confidence the statistical detector has not told the code pages apart (short
// texts: a title and an artist), and the candidates are ranked by how ordinary their decoding is.
inline constexpr int kLowConfidence = 50;

// The share, 0..100, of a decoding's non-ASCII characters that are everyday ones: in Chinese and
// Japanese, Han characters among the most common of Traditional or Simplified use
// (common_hanzi.inc), CJK punctuation and, for Japanese, kana; in Western text, accented letters
// within a word of plain letters. A garbled decoding is mostly rare characters, symbols,
// half-width katakana or runs of accented letters. -1 where the everyday characters are not known.
int OrdinaryShare(const QByteArray &charset, const QString &decoded);

// The songs sharing one version 1 album text (songs without one: one folder).
struct AlbumGroup {
    QByteArray AlbumBytes;
    QString Folder;
    QList<int> Songs;              // indices into the samples, in their order
    QList<CandidateScore> Ranking; // every candidate, best first
    bool HasLegacyBytes = false;   // false when every byte is ASCII: any code page reads it alike
    QByteArray Best() const { return Ranking.isEmpty() ? QByteArray() : Ranking.front().Charset; }
};

// Ranks the candidates over some bytes, without any cross-check.
QList<CandidateScore> RankCharsets(const QByteArray &bytes);

// Groups the songs by album and ranks the candidates for each group.
QList<AlbumGroup> DetectTagCharsets(const QList<TagSample> &songs);

// One line of the preview: a version 1 text of a song decoded in a code page.
struct PreviewRow {
    int Song = 0;
    QString Field; // the caption of its box in the tag editor
    QString Text;
};
// The rows of one group's songs, one for each text that is not empty.
QList<PreviewRow> PreviewRows(const QList<TagSample> &songs, const AlbumGroup &group,
                              const QByteArray &charset);

// The sample of a file as the inspector reads it: its version 1 bytes and version 2 texts.
TagSample SampleOfFile(const QString &path);

} // namespace kestrel
