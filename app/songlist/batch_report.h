// SPDX-License-Identifier: MIT
// The outcome of one batch conversion, song by song, and the completion message made from it:
// the songs converted, those that failed with their reasons, and, when a failure ended the batch
// early, the reason for that and the songs that were not started.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

class BatchReport {
public:
    void Clear();

    void Converted(const QString &song, const QString &wav);
    // A song that could not be converted; `reason` already names what went wrong.
    void Failed(const QString &song, const QString &reason);
    // A failure that ends the batch: the first line of the message, and the songs left.
    void Ended(const QString &why, const QStringList &notStarted);
    // The songs whose WAV names were made distinct within the batch.
    void SetRenamed(const QStringList &renamed) { renamed_ = renamed; }
    const QStringList &Renamed() const { return renamed_; }

    const QStringList &ConvertedSongs() const { return converted_; }
    const QStringList &Failures() const { return failures_; }
    const QStringList &NotStarted() const { return notStarted_; }
    bool EndedEarly() const { return !endedBecause_.isEmpty(); }
    bool Clean() const { return failures_.isEmpty() && !EndedEarly(); }

    // The completion message.
    QString Text() const;

private:
    QStringList converted_;
    QStringList failures_;
    QStringList notStarted_;
    QStringList renamed_;
    QString endedBecause_;
};

} // namespace kestrel
