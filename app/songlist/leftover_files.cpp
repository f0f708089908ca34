// SPDX-License-Identifier: MIT
#include "songlist/leftover_files.h"

#include "songlist/cd_audio.h"
#include "songlist/wav_failure.h"
#include "util/native_path.h"

#include "cdstage/replacing_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

// The names that bear a process id (the number caught): the engine's temporaries (".NAME.PID.part",
// ".NAME.PID-N.part", NAME shortened where the whole would not fit the folder's name limit) and a
// disc's converted tracks (".kestrel-disc.PID.NN.wav"). The CD stage's (".NAME.PID.cd-XXXXXX")
// are told by the CD stage itself.
const QList<QRegularExpression> &LeftoverPatterns() {
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("^\\..+\\.([0-9]+)(?:-[0-9]+)?\\.part$")),
        QRegularExpression(QStringLiteral("^\\.kestrel-disc\\.([0-9]+)\\.[0-9]+\\.wav$")),
    };
    return patterns;
}

std::mutex jobLock;
QString jobWav;
bool jobCdFormat = false;

} // namespace

void RemoveJobLeftovers(const QString &wav, bool cdFormat, qint64 pid) {
    for (const QString &part : UnfinishedWavFiles(wav, pid))
        ::unlink(NativePath(part).constData());
    if (cdFormat) RemoveCdLeftovers(wav);
}

int RemoveLeftoversOfEndedProcesses(const QString &folder) {
    const int folderFd = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    int removed = 0;
    // Listed by the folder's bytes and matched as shown, so that names not in UTF-8 count too.
    for (const QString &entry : NativeFolderEntries(folder)) {
        const QByteArray name = NativePath(entry);
        qint64 pid = cdstage::TemporaryWriter(name.toStdString());
        // The CD stage's files may still be empty: a writer killed before its first buffer went out.
        const bool cdStage = pid != 0;
        for (const QRegularExpression &pattern : LeftoverPatterns()) {
            if (pid != 0) break;
            const QRegularExpressionMatch match = pattern.match(ShownPath(entry));
            if (match.hasMatch()) pid = match.captured(1).toLongLong();
        }
        if (!cdstage::WriterIsGone(pid) || !cdstage::IsOwnWaveLeftover(folderFd, name.constData(), cdStage))
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) == 0) ++removed;
    }
    ::close(folderFd);
    return removed;
}

void BeginJob(const QString &wav, bool cdFormat) {
    const std::lock_guard lock(jobLock);
    jobWav = wav;
    jobCdFormat = cdFormat;
}

void EndJob() {
    const std::lock_guard lock(jobLock);
    jobWav.clear();
}

void WatchForParentsEnd() {
    // The window's end reaches the worker as SIGTERM; a terminal's Ctrl+C or hang-up the same way.
    sigset_t endings;
    sigemptyset(&endings);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endings, signal);
    // Blocked here, and so in every thread started later: only the watch takes them.
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A window that ended before the request was made is not there to send it.
    if (::getppid() == 1) ::raise(SIGTERM);
    std::thread([endings] {
        int signal = 0;
        sigwait(&endings, &signal);
        {
            // Held to the end: the job cannot change under the removal.
            jobLock.lock();
            if (!jobWav.isEmpty()) RemoveJobLeftovers(jobWav, jobCdFormat);
        }
        ::_exit(128 + signal);
    }).detach();
}

} // namespace kestrel
