// SPDX-License-Identifier: MIT
// What the file system says about a WAV file that could not be written. The engine reports only
// an error code (1 for a failed write, 2 for a file it could not create), so the reason is read
// from the WAV folder afterwards: a folder that is gone, read-only or not writable, a volume with
// too little room for the song, or a file size limit below its size.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrel {

// The bytes a WAV file of the song needs: 16-bit samples of its length, rate and channels, and
// the header.
qint64 WavBytesNeeded(qint64 lengthMs, int sampleRate, int channels);

// The system's error code that explains why `wavPath` could not be written when it needed
// `bytesNeeded` bytes, or 0 when the folder shows no reason.
int DiagnoseWavFailure(const QString &wavPath, qint64 bytesNeeded);

// The reason for a code, in the program's language ("磁碟已滿" for ENOSPC).
QString WavFailureReason(int code);

// True for a reason that every later WAV file in the same folder meets as well.
bool FailureEndsBatch(int code);

// The temporary files in which the engine of process `pid` (0: this one) writes `wavPath` and
// the numbered files that a change of sampling rate starts beside it (".<name>.<pid>.part" and
// ".<name>.<pid>-<n>.part"), as they exist now.
QStringList UnfinishedWavFiles(const QString &wavPath, qint64 pid = 0);

// What a batch makes of a WAV file that could not be written.
struct WavFailureVerdict {
    // The song's own line in the completion message; empty when the failure concerns the folder
    // rather than the song (the song then counts as not started).
    QString songReason;
    // Set when every later song would fail too: the first line of the completion message.
    QString batchEndReason;
};
WavFailureVerdict JudgeWavFailure(const QString &wavPath, qint64 bytesNeeded, int engineCode);

} // namespace kestrel
