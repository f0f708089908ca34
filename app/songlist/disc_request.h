// SPDX-License-Identifier: MIT
// What the "製作 CD 光碟" command proposes and asks for, from the settings: where the disc folder
// goes, the line that tells the disc's gap and capacity, the code page of the songs' version 1
// tags, and the request made of the songs and the user's answers.
#pragma once

#include "songlist/disc_maker.h"
#include "util/settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrel {

// The folder a new disc folder is proposed in: the WAV folder, else the home folder.
QString DiscParentFolder(const TKestrelSettings &settings);

// "曲間空白 2 秒, 80 分鐘的光碟 (在「系統設定」變更).", or "歌曲緊接 (無間隙)" for no gap.
QString DiscLayoutText(const TKestrelSettings &settings);

// The code page of the songs' version 1 tags: the settings file's, else the default.
QByteArray DiscTagCharset(const TKestrelSettings &settings);

// The request for `songs` with the settings' gap, capacity and loudness matching. `cdFrames`
// gives each song's CD frames as the song list knows them (-1 unknown); `folder` is made absolute.
DiscRequest DiscRequestOf(const QStringList &songs, const QList<qint64> &cdFrames, const QString &folder,
                          const TKestrelSettings &settings, const QByteArray &charset);

} // namespace kestrel
