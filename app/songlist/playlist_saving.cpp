// SPDX-License-Identifier: MIT
#include "songlist/playlist_saving.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kestrel {

// Prepares the saving of a playlist by completing the chosen name, wording the question before a
// replacement and composing the lines, without writing the file here.
QString PlaylistFileName(const QString &chosen) {
    // suffix() is what follows the last dot, so "mix" becomes "mix.m3u", while "Vol.2" counts as
    // having an extension and stays.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".m3u") : chosen;
}

QString ReplacePlaylistQuestion(const QString &playlistPath) {
    return QCoreApplication::translate("PlaylistSaving", "檔案 %1 已經存在，是否要取代？")
        .arg(QFileInfo(playlistPath).fileName());
}

m3u::PlaylistLines ComposeSavedPlaylist(const QStringList &songs, const TKestrelSettings &settings,
                                        const QString &playlistPath) {
    const QByteArray codePage = settings.ID3Charset().toLatin1();
    return m3u::ComposeLines(songs, {settings.M3uLineFormat, settings.M3uExtended}, playlistPath,
                             [&](const QString &song) { return m3u::InspectSong(song, codePage); });
}

} // namespace kestrel
