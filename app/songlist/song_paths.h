// SPDX-License-Identifier: MIT
// Names of songs and of the WAV files made from them.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// A song-list entry: the folder, one "/" (none when the folder already ends with one), the file name.
QString JoinSongPath(const QString &folder, const QString &fileName);

// The mount point of the volume that holds `path` (one of MountedVolumes(); "/" for the root file
// system), without a trailing "/" except for "/" itself.
QString VolumeRootOf(const QString &path);

// An existing file's path without "." and ".." parts and doubled separators, naming the same file:
// when a ".." follows a link, the plain clean-up would name another file, and the path with the
// links resolved is returned instead. A path that names nothing is only cleaned.
QString NormalisedPath(const QString &path);

// The file name of an entry without its folder.
QString SongFileName(const QString &songPath);

// The WAV file of the song at 1-based queue position `number`: the folder, then either the song's
// file name with its last extension replaced by ".wav", or the prefix and the number in two digits.
QString WavFileName(const QString &wavFolder, const QString &prefix, const QString &songPath, int number);

// Most files one conversion writes: the engine goes on in a numbered file at each change of the
// sampling rate, the first file and fifteen numbered ones.
constexpr int kMostWavParts = 16;

// The name of the `part`-th file (1-based) the engine writes for `wav`: the name itself, then
// " (2)", " (3)" ... before the extension of the file name.
QString NumberedWavPart(const QString &wav, int part);

// The WAV names of a whole batch. Two songs of one batch never share a name, nor a name of the
// numbered files that a change of sampling rate makes the engine write: a song whose names are
// taken gets " [2]", " [3]", ... before ".wav" (brackets, so that the engine's own numbers are
// never mistaken for it), and `renamed` receives a line for it.
struct BatchWavNames {
    QStringList names;   // one per queued song, in queue order
    QStringList renamed; // "song → WAV name" lines for the songs that were given a distinct name
};
BatchWavNames AssignWavNames(const QStringList &queue, const QString &wavFolder, const QString &prefix);

} // namespace kestrel
