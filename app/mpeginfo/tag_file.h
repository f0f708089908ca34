// SPDX-License-Identifier: MIT
#pragma once
// Writing and removing the ID3 version 1 tag of a file on disk.

#include <QByteArray>
#include <QString>

namespace kestrel {

// Puts the 128-byte block over the file's tag when it has one, or after its last byte when it
// has none, flushes it and reads it back. Nothing before the tag is ever written; on any error
// the file is put back as it was. Returns 0 or the system's error code.
int WriteTagBlock(const QString &path, const QByteArray &block);

// Cuts the file's tag, together with an extended "TAG+" block right before it. A file without a
// tag is left alone. Returns 0 or the system's error code.
int RemoveTagBlocks(const QString &path);

} // namespace kestrel
