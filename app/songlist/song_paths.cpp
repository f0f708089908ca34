// SPDX-License-Identifier: MIT
#include "songlist/song_paths.h"

#include "util/xfunc1.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kestrel {

QString JoinSongPath(const QString &folder, const QString &fileName) {
    if (folder.endsWith(u'/')) return folder + fileName;
    return folder + u'/' + fileName;
}

QString VolumeRootOf(const QString &path) {
    QString best = QStringLiteral("/");
    for (const QString &root : MountedVolumes()) {
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if ((path == root || path.startsWith(prefix)) && root.size() > best.size()) best = root;
    }
    return best;
}

QString NormalisedPath(const QString &path) {
    const QString clean = QDir::cleanPath(path);
    if (clean == path) return path;
    // Only a file that is there has a path with its links resolved (for a name too long for the
    // system, Qt hands back the name itself).
    if (!QFileInfo::exists(path)) return clean;
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || QFileInfo(clean).canonicalFilePath() == target) return clean;
    return target;
}

QString SongFileName(const QString &songPath) {
    return songPath.mid(songPath.lastIndexOf(u'/') + 1);
}

static QString ReplaceExtension(const QString &fileName, const QString &extension) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

static QString TwoDigits(int number) {
    // Numbers of three digits and more keep all their digits (Track100.wav).
    return QString::number(number).rightJustified(2, u'0');
}

QString WavFileName(const QString &wavFolder, const QString &prefix, const QString &songPath, int number) {
    if (prefix.isEmpty()) return wavFolder + ReplaceExtension(SongFileName(songPath), QStringLiteral(".wav"));
    return wavFolder + prefix + TwoDigits(number) + QStringLiteral(".wav");
}

QString NumberedWavPart(const QString &wav, int part) {
    if (part <= 1) return wav;
    const QString number = QStringLiteral(" (%1)").arg(part);
    const qsizetype slash = wav.lastIndexOf(u'/');
    const qsizetype dot = wav.lastIndexOf(u'.');
    if (dot <= slash) return wav + number;
    return wav.left(dot) + number + wav.mid(dot);
}

BatchWavNames AssignWavNames(const QStringList &queue, const QString &wavFolder, const QString &prefix) {
    BatchWavNames batch;
    QStringList wanted;
    for (qsizetype i = 0; i < queue.size(); ++i)
        wanted << WavFileName(wavFolder, prefix, queue[i], int(i + 1));

    // A distinct name given to a song never lands on the name some later song asks for.
    const QSet<QString> askedFor(wanted.begin(), wanted.end());
    // Every name given so far with all the numbered names its conversion may write.
    QSet<QString> taken;
    const auto isFree = [&](const QString &name, bool avoidAskedFor) {
        for (int part = 1; part <= kMostWavParts; ++part) {
            const QString written = NumberedWavPart(name, part);
            if (taken.contains(written) || (avoidAskedFor && askedFor.contains(written))) return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < queue.size(); ++i) {
        QString name = wanted[i];
        if (!isFree(name, false)) {
            const QString stem = name.left(name.size() - 4); // without ".wav"
            for (int copy = 2;; ++copy) {
                name = stem + QStringLiteral(" [%1].wav").arg(copy);
                if (isFree(name, true)) break;
            }
            batch.renamed << QStringLiteral("%1 → %2").arg(queue[i], SongFileName(name));
        }
        for (int part = 1; part <= kMostWavParts; ++part)
            taken.insert(NumberedWavPart(name, part));
        batch.names << name;
    }
    return batch;
}

} // namespace kestrel
