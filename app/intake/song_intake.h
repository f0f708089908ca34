// SPDX-License-Identifier: MIT
// What a drop onto the song list or the program's arguments add: MPEG audio files as they are,
// folders searched through in natural order, and playlists, which the window loads itself.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace kestrel::intake {

// True for the extensions of MPEG audio files (.mp3, .mp2, .mp1, .mpa), whatever their case.
bool IsMpegAudioFile(const QString &path);
// True for playlists (.m3u, .m3u8), whatever their case.
bool IsPlaylistFile(const QString &path);

// Sorts names as a person reads them: digits by their value ("2 …" before "10 …"), letters
// without regard to case.
void SortNaturally(QStringList &names);

struct Item {
    enum Kind { Song, Playlist };
    Kind kind;
    QString path; // absolute and clean
};

// The items that `paths` give, in their order: an MPEG audio file is a song, a playlist a
// playlist, a folder gives the MPEG audio files below it (sub-folders included, each folder's
// entries in natural order, a folder reached twice through links searched once). Paths that
// name nothing, or a file of another kind, give nothing.
QList<Item> Collect(const QStringList &paths);

// The local files among dropped URLs.
QStringList LocalPaths(const QList<QUrl> &urls);
// True when the data carries at least one local file or folder (what a drop might add).
bool CarriesLocalFiles(const QMimeData *data);

} // namespace kestrel::intake
