// SPDX-License-Identifier: MIT
#include "song_intake.h"

#include "util/native_path.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace kestrel::intake {

namespace {

bool HasSuffix(const QString &path, std::initializer_list<const char *> suffixes) {
    const QString suffix = QFileInfo(path).suffix();
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const char *wanted) {
        return suffix.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
    });
}

// A folder's real path, links resolved, for a folder reached twice; empty when it cannot be had.
QString CanonicalFolder(const QString &folder) {
    char *resolved = ::realpath(NativePath(folder).constData(), nullptr);
    if (!resolved) return QString();
    const QString canonical = PathFromNative(resolved);
    std::free(resolved);
    return canonical;
}

// Listed and looked at by their bytes: Qt's own listing passes over names that are not UTF-8.
void CollectFolder(const QString &folder, QSet<QString> &visited, QList<Item> &items) {
    const QString canonical = CanonicalFolder(folder);
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    // Files and sub-folders sorted together, so "CD1/…" and "CD2/…" keep their place among files.
    QStringList names = NativeFolderEntries(folder);
    SortNaturally(names);
    for (const QString &name : names) {
        if (name.startsWith(u'.')) continue; // hidden, as the file browser has them
        const QString path = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
        const NativeKind kind = NativeKindOf(path);
        if (kind == NativeKind::Folder)
            CollectFolder(path, visited, items);
        else if (kind == NativeKind::File && IsMpegAudioFile(name))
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
    QSet<QString> visited;
    for (const QString &given : paths) {
        const QString path = AbsolutePath(given);
        const NativeKind kind = NativeKindOf(path);
        if (kind == NativeKind::Folder)
            CollectFolder(path, visited, items);
        else if (kind != NativeKind::File)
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
        // The path's own bytes: toLocalFile() would make the bytes of a name that is not UTF-8
        // replacement characters.
        if (url.isLocalFile())
            paths << PathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return paths;
}

bool CarriesLocalFiles(const QMimeData *data) {
    // Having URLs is not enough, since a dragged web link has one too; null data gives false.
    return data && data->hasUrls() && !LocalPaths(data->urls()).isEmpty();
}

} // namespace kestrel::intake
