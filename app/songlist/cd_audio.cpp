// SPDX-License-Identifier: MIT
#include "songlist/cd_audio.h"

#include "cdstage/replacing_file.h"
#include "cdstage/wav_check.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace kestrel {

namespace {

std::string Native(const QString &path) {
    return NativePath(path).toStdString();
}

} // namespace

void RemoveCdLeftovers(const QString &wav) {
    // The CD file's temporary file is ".NAME.PID.cd-XXXXXX" beside it (NAME shortened where the
    // whole would pass the folder's name limit); the batch gives each song a name of its own, so
    // one of that form is this song's, whichever process wrote it.
    const std::filesystem::path target = Native(wav);
    const QString folder = QFileInfo(wav).absolutePath();
    // Every entry is looked at, by the folder's bytes: a name filter would read brackets in the
    // name as a pattern, and Qt's listing passes over names that are not UTF-8.
    for (const QString &entry : NativeFolderEntries(folder))
        if (cdstage::IsTemporaryOf(target, NativePath(entry).toStdString()))
            ::unlink(NativePath(folder + u'/' + entry).constData());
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
