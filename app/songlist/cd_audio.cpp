// SPDX-License-Identifier: MIT
#include "songlist/cd_audio.h"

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
    return QFile::encodeName(path).toStdString();
}

} // namespace

void RemoveCdLeftovers(const QString &wav) {
    // The CD file's temporary file is ".NAME.XXXXXX" beside it (mkstemp's six characters); the
    // batch gives each song a name of its own, so one of that pattern is this song's.
    const QFileInfo target(wav);
    const QRegularExpression temporary(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    const QDir folder = target.absoluteDir();
    // Every hidden file is looked at: a name filter would read brackets in the name as a pattern.
    for (const QString &entry : folder.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (temporary.match(entry).hasMatch()) QFile::remove(folder.filePath(entry));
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
