// SPDX-License-Identifier: MIT
#include "songlist/cd_audio.h"

#include "util/native_path.h"

#include <algorithm>
#include <unistd.h>

#include <QCoreApplication>

#include "cdstage/wav_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <string>

namespace kestrel {

namespace {

std::string Native(const QString &path) {
    return NativePath(path).toStdString();
}

} // namespace

void RemoveCdLeftovers(const QString &wav) {
    // The CD file's temporary file is ".NAME.XXXXXX" beside it (mkstemp's six characters); the
    // batch gives each song a name of its own, so one of that pattern is this song's.
    const QFileInfo target(wav);
    const QString prefix = u'.' + target.fileName() + u'.';
    const QString folder = target.absolutePath();
    // Every entry is looked at, by the folder's bytes: a name filter would read brackets in the
    // name as a pattern, and Qt's listing passes over names that are not UTF-8.
    for (const QString &entry : NativeFolderEntries(folder)) {
        const QString rest = entry.mid(prefix.size());
        if (!entry.startsWith(prefix) || rest.size() != 6 ||
            !std::all_of(rest.begin(), rest.end(),
                         [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }))
            continue;
        ::unlink(NativePath(folder + u'/' + entry).constData());
    }
}

QString NonCdFormat(const QString &wav) {
    const cdstage::WavCheck check = cdstage::CheckWav(Native(wav), false);
    if (!check.valid) return QCoreApplication::translate("CdAudio", "不是可讀的 WAV 檔");
    const int bits = check.channels > 0 ? check.blockAlign * 8 / check.channels : 0;
    if (check.rate == 44100 && check.channels == 2 && bits == 16) return QString();
    return QCoreApplication::translate("CdAudio", "%1 Hz, %2 聲道, %3 位元")
        .arg(check.rate)
        .arg(check.channels)
        .arg(bits);
}

} // namespace kestrel
