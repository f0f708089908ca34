// SPDX-License-Identifier: MIT
#include "track_name.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output_names.h"

namespace q2wav {

namespace {

constexpr size_t kId3v2HeaderSize = 10;
constexpr size_t kId3v1Size = 128;
// A leading tag larger than this (pictures of tens of megabytes) is not read for a title.
constexpr uint64_t kId3v2ReadLimit = 32u << 20;
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool ReadAt(int fd, off_t offset, void *data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n =
            pread(fd, static_cast<char *>(data) + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool ValidUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string &text) {
    std::string utf8;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// The conversion from a code page to UTF-8, closed on every path.
class Converter {
public:
    explicit Converter(const std::string &charset)
        : cd_(charset.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", charset.c_str())) {}
    ~Converter() {
        if (Usable()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Each byte iconv cannot take (not of the code page, or a character cut off at the end)
    // becomes one U+FFFD, and the conversion goes on after it.
    std::string ToUtf8(const std::string &bytes) {
        std::string utf8;
        std::vector<char> in(bytes.begin(), bytes.end());
        char *from = in.data();
        size_t left = in.size();
        char out[256];
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char *to = out;
            size_t room = sizeof out;
            const size_t done = iconv(cd_, &from, &left, &to, &room);
            utf8.append(out, static_cast<size_t>(to - out));
            if (done != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) continue;
            utf8 += kReplacement; // EILSEQ or EINVAL: one byte given up
            ++from;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char *to = out;
        size_t room = sizeof out;
        iconv(cd_, nullptr, nullptr, &to, &room); // what a stateful code page still holds
        utf8.append(out, static_cast<size_t>(to - out));
        return utf8;
    }

private:
    iconv_t cd_;
};

std::string Trimmed(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && space(text[start]))
        ++start;
    return text.substr(start);
}

// The size of the ID3 version 2 tag that a file's first ten bytes announce (with its footer),
// 0 when they are not a tag header.
uint64_t LeadingTagSize(const unsigned char *head) {
    if (std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF) return 0;
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return 0; // not a syncsafe size
        size = (size << 7) | head[i];
    }
    return kId3v2HeaderSize + size + ((head[5] & 0x10) != 0 ? kId3v2HeaderSize : 0);
}

// TagLib reads the leading tag from a copy in memory: it is given no file it could write, and
// sees the leading tag alone (given more, it may take a second tag behind an empty one).
TrackName Id3v2Name(int fd, off_t fileSize) {
    TrackName name;
    unsigned char head[kId3v2HeaderSize];
    if (fileSize < static_cast<off_t>(kId3v2HeaderSize) || !ReadAt(fd, 0, head, sizeof head)) return name;
    const uint64_t size = std::min<uint64_t>(LeadingTagSize(head), static_cast<uint64_t>(fileSize));
    if (size <= kId3v2HeaderSize || size > kId3v2ReadLimit) return name;
    std::vector<char> bytes(size);
    if (!ReadAt(fd, 0, bytes.data(), bytes.size())) return name;
    TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag()) return name;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    name.title = Trimmed(tag->title().toCString(true));
    name.performer = Trimmed(tag->artist().toCString(true));
    name.album = Trimmed(tag->album().toCString(true));
    const TagLib::ID3v2::FrameList albumArtist = tag->frameList("TPE2");
    if (!albumArtist.isEmpty()) name.albumArtist = Trimmed(albumArtist.front()->toString().toCString(true));
    return name;
}

TrackName Id3v1Name(int fd, off_t fileSize, const std::string &charset) {
    TrackName name;
    unsigned char tag[kId3v1Size];
    if (fileSize < static_cast<off_t>(kId3v1Size) ||
        !ReadAt(fd, fileSize - static_cast<off_t>(kId3v1Size), tag, sizeof tag) ||
        std::memcmp(tag, "TAG", 3) != 0)
        return name;
    name.title = Trimmed(Id3v1Text(std::string(reinterpret_cast<const char *>(tag + 3), 30), charset));
    name.performer = Trimmed(Id3v1Text(std::string(reinterpret_cast<const char *>(tag + 33), 30), charset));
    name.album = Trimmed(Id3v1Text(std::string(reinterpret_cast<const char *>(tag + 63), 30), charset));
    return name;
}

} // namespace

bool KnownCharset(const std::string &charset) {
    // An empty name means the locale's code page to iconv, which a tag's bytes have nothing to do with.
    return !charset.empty() && Converter(charset).Usable();
}

std::string Id3v1Text(const std::string &field, const std::string &charset) {
    std::string text = field.substr(0, field.find('\0'));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!charset.empty()) {
        Converter converter(charset);
        if (converter.Usable()) return converter.ToUtf8(text);
    }
    return ValidUtf8(text) ? text : Latin1ToUtf8(text);
}

TrackName TrackNameOf(const std::string &input, const std::string &id3v1Charset) {
    TrackName name;
    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            name = Id3v2Name(fd, info.st_size);
            if (name.title.empty() || name.performer.empty() || name.album.empty()) {
                const TrackName v1 = Id3v1Name(fd, info.st_size, id3v1Charset);
                if (name.title.empty()) name.title = v1.title;
                if (name.performer.empty()) name.performer = v1.performer;
                if (name.album.empty()) name.album = v1.album;
            }
        }
        close(fd);
    }
    if (name.title.empty()) name.title = TitleFromFileName(BaseName(input), id3v1Charset);
    return name;
}

std::string TitleFromFileName(const std::string &fileName, const std::string &charset) {
    std::string title = fileName;
    const size_t dot = title.find_last_of('.');
    if (dot != std::string::npos && dot > 0) title.resize(dot);
    // A name in another code page (written by a system that used it) is read in the one given.
    if (!ValidUtf8(title)) {
        Converter converter(charset);
        title = converter.Usable() ? converter.ToUtf8(title) : Latin1ToUtf8(title);
    }
    // A file name usually begins with the track number, which the track's own name gives again:
    // "01 song.mp3" becomes "01 song.wav", not "01 01 song.wav".
    size_t digits = 0;
    while (digits < title.size() && digits < 4 && title[digits] >= '0' && title[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 3) return title;
    size_t rest = digits;
    while (rest < title.size() &&
           (title[rest] == ' ' || title[rest] == '.' || title[rest] == '_' || title[rest] == '-'))
        ++rest;
    if (rest == digits && rest < title.size()) return title; // a word such as "2Pac" keeps its digit
    const std::string remaining = Trimmed(title.substr(rest));
    return remaining.empty() ? title : remaining;
}

cdstage::DiscText DiscNameOf(const std::vector<TrackName> &tracks) {
    std::vector<cdstage::TrackTags> tags;
    for (const TrackName &track : tracks)
        tags.push_back({track.performer, track.album, track.albumArtist});
    return cdstage::AgreedDiscText(tags);
}

} // namespace q2wav
