// SPDX-License-Identifier: MIT
// Why a song's file cannot be opened at all: gone since it was listed, no regular file (a FIFO
// or a device never blocks the reader: it is not opened), or not readable. The song list, the
// batch, its workers and the player say it in the same words. Qt Core only.
#pragma once

#include <QString>

class QFile;

namespace kestrel {

enum class SongFileState { Readable, Missing, NotRegular, Unreadable };

struct SongFileCheck {
    SongFileState state = SongFileState::Readable;
    QString problem; // for the user ("找不到檔案" …); empty when readable
};

// Checks the song's file; when it is readable and `file` is given, leaves it open in `file`.
SongFileCheck CheckSongFile(const QString &path, QFile *file = nullptr);
// The words of CheckSongFile; empty when the file can be opened.
QString SongFileProblem(const QString &path);

} // namespace kestrel
