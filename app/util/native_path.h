// SPDX-License-Identifier: MIT
// File names are bytes, QString is text. Names that are not UTF-8 (Big5 or Latin-1 names from the
// archives of older systems) would lose their bytes on the way into a QString, and Qt's own
// folder listings pass them over. Here each byte that is no part of a UTF-8 sequence becomes one
// of the code units U+DC80..U+DCFF, which no text holds on its own, and goes back to the same byte
// on the way out: such a path can be listed, kept, handed to other processes and opened again.
// Everything that hands a song's path to the system goes through NativePath.
#ifndef KESTREL_UTIL_NATIVE_PATH_H
#define KESTREL_UTIL_NATIVE_PATH_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The name as text, the bytes that are no UTF-8 kept as U+DC80 + byte - 0x80.
QString PathFromNative(const QByteArray &bytes);
// The bytes of the name again (UTF-8 for text).
QByteArray NativePath(const QString &path);
// The text to show: the kept bytes as replacement characters (U+FFFD).
QString ShownPath(const QString &path);

// `path` made absolute against the working folder and cleaned ("." and ".." parts, doubled
// separators), by the text alone: QFileInfo would pass it through the lossy conversion.
QString AbsolutePath(const QString &path);

// A folder's entries as PathFromNative gives them, "." and ".." left out; empty when it cannot be
// read.
QStringList NativeFolderEntries(const QString &folder);

// What the name is, links followed.
enum class NativeKind { Missing, File, Folder, Other };
NativeKind NativeKindOf(const QString &path);

#endif
