// SPDX-License-Identifier: MIT
#include "song_intake.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace kestrel::intake {

namespace {

bool HasSuffix(const QString &path, std::initializer_list<const char *> suffixes) {
    const QString suffix = QFileInfo(path).suffix();
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const char *wanted) {
        return suffix.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
    });
}

// Walks depth first: a sub-folder's songs are appended at the point where its name sorts among its
// siblings. Playlists inside a folder are passed over; they count only when named directly in
// Collect.
void CollectFolder(const QString &folder, QSet<QString> &visited, QList<Item> &items) {
    // The canonical path has its links resolved, so a link back to a parent folder is recognised
    // and cannot cause endless recursion. It is empty for a folder that no longer exists. Only the
    // check uses it: songs keep the path by which they were reached.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    QDir dir(folder);
    // Files and sub-folders sorted together, so "CD1/…" and "CD2/…" keep their place among files.
    QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
    SortNaturally(names);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isDir())
            CollectFolder(path, visited, items);
        else if (IsMpegAudioFile(name))
            items.append({Item::Song, QDir::cleanPath(path)});
    }
}

} // namespace

bool IsMpegAudioFile(const QString &path) {
    return HasSuffix(path, {"mp3", "mp2", "mp1", "mpa"});
}

bool IsPlaylistFile(const QString &path) {
    return HasSuffix(path, {"m3u", "m3u8"});
}

void SortNaturally(QStringList &names) {
    // The "C" locale compares code points only, whatever the options; names are then ordered
    // as in English.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names the collator finds equal ("a.mp3" and "A.mp3") keep a fixed order by their code points.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        // Identical names give false both ways, as a sort comparison must.
        return order != 0 ? order < 0 : a < b;
    });
}

QList<Item> Collect(const QStringList &paths) {
    QList<Item> items;
    // One set serves all the given paths, so a folder named after its parent adds nothing more.
    // Songs named directly bypass it and may appear twice.
    QSet<QString> visited;
    for (const QString &given : paths) {
        const QFileInfo info(given);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // Folders are tested first, so a folder called "live.mp3" is searched rather than taken
        // for a song.
        if (info.isDir())
            CollectFolder(path, visited, items);
        else if (!info.isFile())
            continue;
        else if (IsMpegAudioFile(path))
            items.append({Item::Song, path});
        else if (IsPlaylistFile(path))
            items.append({Item::Playlist, path});
    }
    return items;
}

QStringList LocalPaths(const QList<QUrl> &urls) {
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

bool CarriesLocalFiles(const QMimeData *data) {
    // Having URLs is not enough, since a dragged web link has one too; null data gives false.
    return data && data->hasUrls() && !LocalPaths(data->urls()).isEmpty();
}

} // namespace kestrel::intake
