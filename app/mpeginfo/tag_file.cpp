// SPDX-License-Identifier: MIT
#include "mpeginfo/tag_file.h"

#include "mpeginfo/id3v1_tag.h"
#include "mpeginfo/posix_file.h"

#include <cerrno>

namespace kestrel {

namespace {

// Only regular files carry tags; writing into a pipe or a device would never read back.
int OpenRegular(PosixFile &file, const QString &path) {
    const int code = file.Open(path, true);
    if (code != 0) return code;
    return file.IsRegular() ? 0 : EINVAL;
}

// The offset of the file's tag, or -1 when it has none.
int64_t TagOffset(const PosixFile &file) {
    const int64_t length = file.Size();
    if (length <= kTagSize) return -1;
    return IsId3v1Tag(file.ReadAt(length - kTagSize, kTagSize)) ? length - kTagSize : -1;
}

} // namespace

int WriteTagBlock(const QString &path, const QByteArray &block) {
    PosixFile file;
    if (const int code = OpenRegular(file, path); code != 0) return code;

    const int64_t length = file.Size();
    const int64_t existing = TagOffset(file);
    const int64_t offset = existing >= 0 ? existing : length;
    const QByteArray previous = existing >= 0 ? file.ReadAt(existing, kTagSize) : QByteArray();

    int code = file.WriteAt(offset, block);
    if (code == 0) code = file.Flush();
    if (code == 0) {
        try {
            if (file.ReadAt(offset, kTagSize) != block) code = EIO;
        } catch (const InspectorIoError &error) {
            code = error.Code();
        }
    }
    if (code != 0) {
        // Put the file back: drop what was appended, or the old tag over a half-written one.
        if (existing >= 0)
            file.WriteAt(offset, previous);
        else
            file.Truncate(length);
        file.Flush();
        file.Close();
        return code;
    }
    return file.Close();
}

int RemoveTagBlocks(const QString &path) {
    PosixFile file;
    if (const int code = OpenRegular(file, path); code != 0) return code;

    const int64_t tag = TagOffset(file);
    if (tag < 0) return file.Close();
    int64_t cut = tag;
    if (tag >= kExtendedTagSize && IsExtendedTag(file.ReadAt(tag - kExtendedTagSize, 4)))
        cut = tag - kExtendedTagSize;
    if (const int code = file.Truncate(cut); code != 0) return code;
    return file.Close();
}

} // namespace kestrel
