// SPDX-License-Identifier: MIT
#include "mpeginfo/id3v2_tag.h"

#include "mpeginfo/posix_file.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr int kHeaderSize = 10;

QString FromTagLib(const TagLib::String &text) {
    return QString::fromUtf8(text.toCString(true));
}

TagLib::String ToTagLib(const QString &text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Copies the values out as Qt strings, so the result outlives the TagLib file that owns the tag.
// No tag, an empty one or an unknown version gives default fields.
Id3v2Fields FieldsOf(TagLib::ID3v2::Tag *tag) {
    Id3v2Fields fields;
    if (tag == nullptr || tag->header()->tagSize() == 0) return fields;
    const int version = static_cast<int>(tag->header()->majorVersion());
    if (version < 2 || version > 4) return fields; // no version TagLib knows the frames of
    fields.MajorVersion = version;
    Id3v2Texts &t = fields.Texts;
    t.Title = FromTagLib(tag->title());
    t.Artist = FromTagLib(tag->artist());
    t.Album = FromTagLib(tag->album());
    // TagLib reports a missing year as 0, which becomes an empty text; ReadsBackAs counts on the
    // same rule.
    t.Year = tag->year() != 0 ? QString::number(tag->year()) : QString();
    t.Comment = FromTagLib(tag->comment());
    t.Genre = FromTagLib(tag->genre());
    t.Track = tag->track();
    const TagLib::ID3v2::FrameList albumArtist = tag->frameList("TPE2");
    if (!albumArtist.isEmpty()) fields.AlbumArtist = FromTagLib(albumArtist.front()->toString());
    return fields;
}

// A descriptor closed on every path.
class Descriptor {
public:
    // Takes ownership of fd; a negative value stands for no descriptor, so the result of a failed
    // open can be passed straight in.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Returns 0 or the errno of the close. The number is forgotten even after a failure, so the
    // destructor cannot close a descriptor that has since been given to another file.
    int Close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Returns 0 or an errno; a short read at the end of the file is no error, so callers must look at
// got. It uses pread, which leaves the file position alone: the original can be copied and later
// compared through one descriptor.
int ReadFully(int fd, int64_t offset, char *data, int64_t size, int64_t &got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size_t(size - got), offset + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += n;
    }
    return 0;
}

// Writes at the current file position and goes on after a partial write until all bytes are out.
int WriteFully(int fd, const char *data, int64_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

constexpr int64_t kChunk = 256 * 1024;

// Only a read of no bytes ends the loop: 600 KiB are copied as 256, 256 and 88 KiB, and a fourth
// read finds the end.
int CopyContents(int from, int to) {
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (int64_t offset = 0;;) {
        int64_t got = 0;
        if (const int code = ReadFully(from, offset, buffer.data(), kChunk, got); code != 0) return code;
        if (got == 0) return 0;
        if (const int code = WriteFully(to, buffer.constData(), got); code != 0) return code;
        offset += got;
    }
}

// A file that is too short or cannot be read counts as having no tag. The size is capped at the
// file's own, so the length left after the tag is never negative.
int64_t LeadingTagSizeOf(int fd, int64_t fileSize) {
    char head[kHeaderSize];
    int64_t got = 0;
    if (ReadFully(fd, 0, head, kHeaderSize, got) != 0 || got < kHeaderSize) return 0;
    return std::min(fileSize, LeadingId3v2Size(QByteArray(head, kHeaderSize)));
}

// 0 when the bytes after each file's leading tag are the same, EIO when they differ.
int CompareAfterLeadingTags(int a, int b) {
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return errno;
    const int64_t startA = LeadingTagSizeOf(a, sa.st_size);
    const int64_t startB = LeadingTagSizeOf(b, sb.st_size);
    // The tag may grow or shrink, the rest may not: 10,000 bytes with a 2,000-byte tag match
    // 12,000 with a 4,000-byte one, as both leave 8,000.
    if (sa.st_size - startA != sb.st_size - startB) return EIO;
    QByteArray bufferA(kChunk, Qt::Uninitialized), bufferB(kChunk, Qt::Uninitialized);
    for (int64_t done = 0; done < sa.st_size - startA;) {
        const int64_t want = std::min(kChunk, sa.st_size - startA - done);
        int64_t gotA = 0, gotB = 0;
        if (const int code = ReadFully(a, startA + done, bufferA.data(), want, gotA); code != 0) return code;
        if (const int code = ReadFully(b, startB + done, bufferB.data(), want, gotB); code != 0) return code;
        if (gotA != want || gotB != want ||
            memcmp(bufferA.constData(), bufferB.constData(), size_t(want)) != 0)
            return EIO;
        done += want;
    }
    return 0;
}

// Lets TagLib change the tag of the copy; false when it refuses the file or the save fails.
bool SaveWithTagLib(const QByteArray &copyName, const Id3v2Texts &texts, int majorVersion) {
    TagLib::MPEG::File file(copyName.constData(), false);
    if (!file.isValid() || file.readOnly()) return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(ToTagLib(texts.Title));
    tag->setArtist(ToTagLib(texts.Artist));
    tag->setAlbum(ToTagLib(texts.Album));
    bool isNumber = false;
    const unsigned year = texts.Year.trimmed().toUInt(&isNumber);
    // A year of 0 makes TagLib remove the frame, so text that is not a number clears the year.
    tag->setYear(isNumber ? year : 0);
    tag->setComment(ToTagLib(texts.Comment));
    tag->setGenre(ToTagLib(texts.Genre));
    tag->setTrack(texts.Track);
    // Version 2.3 knows no UTF-8: its Unicode is UTF-16 with a byte-order mark.
    const TagLib::String::Type encoding = majorVersion == 3 ? TagLib::String::UTF16 : TagLib::String::UTF8;
    for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
        if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
            text->setTextEncoding(encoding);
        else if (auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame))
            comment->setTextEncoding(encoding);
    }
    // Only the ID3v2 tag is saved, with other tags neither stripped nor filled from it; a change
    // to an ID3v1 tag at the end would fail CompareAfterLeadingTags.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                     majorVersion == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

// What the tag reads back as after a write of texts: the year as a number, empty fields absent.
bool ReadsBackAs(const Id3v2Fields &written, const Id3v2Texts &texts) {
    const Id3v2Texts &got = written.Texts;
    bool isNumber = false;
    const unsigned year = texts.Year.trimmed().toUInt(&isNumber);
    // " 1999 " is expected back as "1999", while "0" and "abc" are expected back as no year at
    // all.
    const QString expectedYear = isNumber && year != 0 ? QString::number(year) : QString();
    return got.Title == texts.Title && got.Artist == texts.Artist && got.Album == texts.Album &&
           got.Comment == texts.Comment && got.Year == expectedYear && got.Track == texts.Track &&
           got.Genre == texts.Genre;
}

} // namespace

int64_t LeadingId3v2Size(const QByteArray &head) {
    if (head.size() < kHeaderSize || !head.startsWith("ID3")) return 0;
    const auto byte = [&](int i) { return static_cast<uint8_t>(head[i]); };
    if (byte(3) == 0xFF || byte(4) == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (byte(i) & 0x80) return 0; // not a syncsafe size, so not a tag header
        // Each size byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257, so the whole tag
        // takes 267 bytes, or 277 with a footer.
        size = (size << 7) | byte(i);
    }
    const bool hasFooter = (byte(5) & 0x10) != 0;
    return kHeaderSize + size + (hasFooter ? kHeaderSize : 0);
}

Id3v2Fields ParseId3v2Tag(const QByteArray &bytes) {
    // TagLib sees the leading tag alone, as it is read from a file: given more, it may take a
    // second tag behind an empty one for the file's tag.
    const int64_t size = std::min<int64_t>(LeadingId3v2Size(bytes), bytes.size());
    if (size == 0 || size > kId3v2ReadLimit) return {};
    TagLib::ByteVector data(bytes.constData(), static_cast<unsigned>(size));
    // The stream must outlive the file that reads from it, hence the order of these declarations.
    TagLib::ByteVectorStream stream(data);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag()) return {};
    return FieldsOf(file.ID3v2Tag());
}

// A file that cannot be read gives the same default fields as one without a tag; callers cannot
// tell them apart.
Id3v2Fields ReadId3v2Tag(const QString &path) {
    try {
        PosixFile file;
        if (file.Open(path, false) != 0 || !file.IsRegular()) return {};
        // A size past the end of the file is read as far as the file goes, as TagLib does.
        const int64_t size = std::min(LeadingId3v2Size(file.ReadAt(0, kHeaderSize)), file.Size());
        if (size == 0 || size > kId3v2ReadLimit) return {};
        return ParseId3v2Tag(file.ReadAt(0, size));
    } catch (const InspectorIoError &) {
        return {};
    }
}

int WriteId3v24Tag(const QString &path, const Id3v2Texts &texts) {
    return WriteId3v2Tag(path, texts, 4);
}

// Works on a copy beside the file: copy, tag, verify, then rename over the original, which is
// itself never written to. Returns 0 or an errno value; EIO also stands for a failed save or
// check.
int WriteId3v2Tag(const QString &path, const Id3v2Texts &texts, int majorVersion) {
    if (majorVersion != 3 && majorVersion != 4) return EINVAL;
    QString target = path;
    // A rename onto a link would replace the link itself, so the work is done on its target.
    if (const QFileInfo link(path); link.isSymLink()) target = link.symLinkTarget();
    const QFileInfo info(target);
    const QByteArray targetName = QFile::encodeName(info.absoluteFilePath());

    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the check for a regular
    // file then turns the pipe away.
    Descriptor original(::open(targetName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (original.get() < 0) return errno;
    struct stat status {};
    if (::fstat(original.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    // The copy would be renamed over a file the user made read-only; refuse as a write would.
    if ((status.st_mode & 0222) == 0) return EACCES;
    if (::access(targetName.constData(), W_OK) != 0) return errno;

    // The copy shares the original's folder because rename cannot cross file systems. mkostemp
    // replaces the X's inside copyName, which from then on holds the real name.
    QByteArray copyName = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    Descriptor copy(::mkostemp(copyName.data(), O_CLOEXEC));
    if (copy.get() < 0) return errno;

    // From here on the copy exists, so errors are kept in code instead of returned: the first one
    // skips the later steps and reaches the unlink at the end.
    int code = CopyContents(original.get(), copy.get());
    if (code == 0 && ::fsync(copy.get()) != 0) code = errno;
    // Closed before TagLib opens the copy by its name; an error reported only at the close still
    // stops the write.
    if (code == 0) code = copy.Close();
    if (code == 0 && !SaveWithTagLib(copyName, texts, majorVersion)) code = EIO;
    if (code == 0) {
        Descriptor written(::open(copyName.constData(), O_RDWR | O_CLOEXEC));
        if (written.get() < 0) code = errno;
        // Flushes what TagLib wrote before the rename, so that a crash does not leave the file's
        // name on data that never reached the disk.
        if (code == 0 && ::fsync(written.get()) != 0) code = errno;
        if (code == 0) code = CompareAfterLeadingTags(original.get(), written.get());
        if (code == 0) {
            // Reads the tag back through the program's own reader, so a text or version that did
            // not survive the save ends in EIO with the original still in place.
            const Id3v2Fields back = ReadId3v2Tag(QFile::decodeName(copyName));
            if (back.MajorVersion != majorVersion || !ReadsBackAs(back, texts)) code = EIO;
        }
        // mkostemp makes the copy readable and writable by its owner only, so the original's
        // permissions are put back.
        if (code == 0 && ::fchmod(written.get(), status.st_mode & 07777) != 0) code = errno;
        if (code == 0 && (status.st_uid != ::geteuid() || status.st_gid != ::getegid()))
            (void)!::fchown(written.get(), status.st_uid, status.st_gid); // allowed only to some
        // The original's times are set after the last write, which would change them again; a
        // failure here does not stop the replacement.
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (code == 0) (void)::futimens(written.get(), times);
        if (code == 0) code = written.Close();
    }
    // The rename swaps the files in one step: anyone opening the name finds either the old file or
    // the finished new one.
    if (code == 0 && ::rename(copyName.constData(), targetName.constData()) != 0) code = errno;
    if (code != 0) ::unlink(copyName.constData());
    return code;
}

} // namespace kestrel
