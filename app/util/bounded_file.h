// SPDX-License-Identifier: MIT
// Reading a whole text file that the user names (a playlist, the settings file) without trusting
// what lies at that name: a FIFO or a device would block the window or grow without end, so only
// a regular file of a sane size is read.
#ifndef KESTREL_UTIL_BOUNDED_FILE_H
#define KESTREL_UTIL_BOUNDED_FILE_H

#include <QByteArray>
#include <QString>

// Largest file ReadRegularFile reads; texts of the program never come near it.
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

struct BoundedRead {
    enum Status { Ok, Missing, NotRegular, TooLarge, Failed };
    Status status = Failed;
    QByteArray bytes; // the whole file when Ok
    QString error;    // for the user, in the interface language, naming the file; empty when Ok
    bool ok() const { return status == Ok; }
};

// Opens without waiting (a FIFO without a writer would block the open itself), refuses anything
// but a regular file, and reads at most `maxBytes`, also when the file grows while it is read.
BoundedRead ReadRegularFile(const QString &fileName, qint64 maxBytes = kMaxTextFileBytes);

#endif
