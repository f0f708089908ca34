// SPDX-License-Identifier: MIT
#include "songlist/disc_request.h"

#include "songlist/loudness_choice.h"
#include "util/inifile.h"

#include <QCoreApplication>
#include <QDir>

namespace kestrel {

// Turns the settings into the proposals shown before a disc is made, and then into the request
// itself. DiscRequestOf takes the charset as an argument and does not call DiscTagCharset, so the
// caller decides which one applies.
QString DiscParentFolder(const TKestrelSettings &settings) {
    return settings.WAVTargetPath.isEmpty() ? QDir::homePath() : settings.WAVTargetPath;
}

QString DiscLayoutText(const TKestrelSettings &settings) {
    const QString gap =
        settings.DiscGapSeconds == 0
            ? QCoreApplication::translate("DiscRequest", "歌曲緊接 (無間隙)")
            : QCoreApplication::translate("DiscRequest", "曲間空白 %1 秒").arg(settings.DiscGapSeconds);
    // The gap text must have its own number filled in by now, as a "%1" left in it would take the
    // capacity. A gap of 2 and a capacity of 80 give "曲間空白 2 秒, 80 分鐘…".
    return QCoreApplication::translate("DiscRequest", "%1, %2 分鐘的光碟 (在「系統設定」變更).")
        .arg(gap)
        .arg(settings.DiscCapacityMinutes);
}

QByteArray DiscTagCharset(const TKestrelSettings &settings) {
    // Taken from a fresh request, so the default is kept in one place.
    if (settings.SettingsFile.isEmpty()) return DiscRequest().id3Charset;
    return ReadID3Charset(TIniFile(settings.SettingsFile)).toLatin1();
}

DiscRequest DiscRequestOf(const QStringList &songs, const QList<qint64> &cdFrames, const QString &folder,
                          const TKestrelSettings &settings, const QByteArray &charset) {
    // The image choice and the album's title and performer keep their defaults here.
    DiscRequest request;
    request.songs = songs;
    request.cdFrames = cdFrames;
    request.folder = QDir(folder).absolutePath();
    request.gapSeconds = settings.DiscGapSeconds;
    request.capacityMinutes = settings.DiscCapacityMinutes;
    request.loudness = LoudnessSettingsOf(settings);
    request.id3Charset = charset;
    return request;
}

} // namespace kestrel
