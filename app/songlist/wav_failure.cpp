// SPDX-License-Identifier: MIT
#include "songlist/wav_failure.h"

#include "util/native_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Finds out after a failed WAV write what the folder, the volume and the process limits say about
// it, and words that for the user. JudgeWavFailure runs the diagnosis, has WavFailureReason turn
// the code into text and lets FailureEndsBatch decide whether the batch gets a reason to stop.
// UnfinishedWavFiles stands apart from these: it matches the folder's entries against a pattern of
// temporary names.
constexpr qint64 kWavHeaderBytes = 44;

} // namespace

qint64 WavBytesNeeded(qint64 lengthMs, int sampleRate, int channels) {
    // Multiplied before dividing, in 64 bits, so that only a part of a frame is lost: 1500 ms at
    // 22050 Hz are 33075 frames, in mono 66150 bytes and 66194 with the header.
    const qint64 frames = lengthMs * sampleRate / 1000;
    return frames * channels * 2 + kWavHeaderBytes;
}

// The checks go from the folder to the target name, the volume and last the process's file size
// limit; the first that fails gives the code, so a later cause stays hidden behind an earlier one.
int DiagnoseWavFailure(const QString &wavPath, qint64 bytesNeeded) {
    const QByteArray folder = NativePath(QFileInfo(wavPath).absolutePath());
    struct stat status {};
    if (::stat(folder.constData(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    struct stat target {};
    // A failing stat is no error here: the target need not exist.
    if (::stat(NativePath(wavPath).constData(), &target) == 0 && S_ISDIR(target.st_mode)) return EISDIR;
    struct statvfs volume {};
    if (::statvfs(folder.constData(), &volume) == 0) {
        if (volume.f_flag & ST_RDONLY) return EROFS;
        if (::access(folder.constData(), W_OK | X_OK) != 0) return errno;
        // The room left now: the engine has removed what it wrote of this file, so the song
        // did not fit when the free space is smaller than the whole file.
        const qint64 room = qint64(volume.f_bavail) * qint64(volume.f_frsize);
        // With 1000 free blocks of 4096 bytes the room is 4096000 bytes, too little for a minute
        // of CD audio (10584044). A volume can also run out of inodes while it has room; f_files
        // is 0 where the file system reports no inode total, and f_favail then says nothing.
        if (room < bytesNeeded || (volume.f_files != 0 && volume.f_favail == 0)) return ENOSPC;
    } else if (::access(folder.constData(), W_OK | X_OK) != 0) {
        return errno;
    }
    struct rlimit limit {};
    // RLIM_INFINITY has to be ruled out before the cast: on Linux it would become -1, and every
    // size would exceed it.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytesNeeded > qint64(limit.rlim_cur))
        return EFBIG;
    return 0;
}

QString WavFailureReason(int code) {
    switch (code) {
    case ENOSPC:
        return QCoreApplication::translate("WavFailure", "磁碟已滿");
    case EDQUOT:
        return QCoreApplication::translate("WavFailure", "超過磁碟配額");
    case ENOENT:
        return QCoreApplication::translate("WavFailure", "資料夾不存在");
    case ENOTDIR:
        return QCoreApplication::translate("WavFailure", "路徑不是資料夾");
    case EROFS:
        return QCoreApplication::translate("WavFailure", "磁碟是唯讀的");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("WavFailure", "沒有寫入這個資料夾的權限");
    case EFBIG:
        return QCoreApplication::translate("WavFailure", "檔案超過系統允許的大小");
    case EISDIR:
        return QCoreApplication::translate("WavFailure", "已經有同名的資料夾");
    case 0:
        return QCoreApplication::translate("WavFailure", "寫入失敗, 原因不明");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

bool FailureEndsBatch(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case ENOENT:
    case ENOTDIR:
    case EROFS:
    case EACCES:
    case EPERM:
        return true;
    // EFBIG and EISDIR end up here because they depend on this song's size or name, so the next
    // song may still succeed. An unexplained failure (0) does not end the batch either.
    default:
        return false;
    }
}

WavFailureVerdict JudgeWavFailure(const QString &wavPath, qint64 bytesNeeded, int engineCode) {
    WavFailureVerdict verdict;
    const int code = DiagnoseWavFailure(wavPath, bytesNeeded);
    if (code == ENOENT || code == ENOTDIR) {
        // Nothing of this song or of the ones after it can be written: said once, for them all.
        verdict.batchEndReason = QCoreApplication::translate(
                                     "WavFailure", "WAV 檔的存放資料夾 %1 不存在, 請到「系統設定」重新設定。")
                                     .arg(QFileInfo(wavPath).absolutePath());
        return verdict;
    }
    QString reason = WavFailureReason(code);
    if (code == 0)
        reason = QCoreApplication::translate("WavFailure", "%1 (錯誤碼 %2)").arg(reason).arg(engineCode);
    // Both values go in with one arg() call, so a "%2" within the file name is not taken for the
    // place of the reason.
    verdict.songReason = QCoreApplication::translate("WavFailure", "無法寫入 %1, %2")
                             .arg(QFileInfo(wavPath).fileName(), reason);
    if (FailureEndsBatch(code))
        verdict.batchEndReason =
            QCoreApplication::translate("WavFailure", "無法寫入 WAV 檔 %1: %2。").arg(wavPath, reason);
    return verdict;
}

QStringList UnfinishedWavFiles(const QString &wavPath, qint64 pid) {
    // Matched on the names as shown (a name's bytes that are no UTF-8 as replacement characters,
    // which a pattern can take), then on the name itself; listed by the folder's bytes.
    const QFileInfo wav(wavPath);
    const QString name = QRegularExpression::escape(ShownPath(wav.fileName()));
    // For "song.wav" this matches "song (2).wav": the number stands before the last suffix, and
    // "a.b.wav" keeps "a.b" as its base.
    const QString numbered =
        QRegularExpression::escape(ShownPath(wav.completeBaseName())) + QStringLiteral(" \\(\\d+\\)") +
        (wav.suffix().isEmpty() ? QString() : QRegularExpression::escape(u'.' + ShownPath(wav.suffix())));
    // For "song.wav" and process 1234 this takes ".song.wav.1234.part" and ".song
    // (2).wav.1234-1.part", but not the files of process 12345, as the number must be followed by
    // the end part or a hyphen.
    const QRegularExpression part(QStringLiteral("^\\.(?:%1|%2)\\.%3(?:-\\d+)?\\.part$")
                                      .arg(name, numbered, QString::number(pid > 0 ? pid : ::getpid())));
    QStringList found;
    const QString folder = wav.absolutePath();
    for (const QString &entry : NativeFolderEntries(folder))
        if (entry.startsWith(u'.' + wav.completeBaseName()) && part.match(ShownPath(entry)).hasMatch())
            found << folder + u'/' + entry;
    return found;
}

} // namespace kestrel
