// SPDX-License-Identifier: MIT
#include "mpegformat/trailing_tags.h"

#include <cstring>

namespace mpegformat {

namespace {

constexpr uint64_t Id3v1Bytes = 128;
constexpr uint64_t ApeFooterBytes = 32;
constexpr uint32_t ApeHasHeader = 0x80000000u;
constexpr uint32_t ApeIsHeader = 0x20000000u;
// A Lyrics3 version 1 block has no size field; its text is at most this long.
constexpr uint64_t Lyrics3v1MaxBytes = 5100 + 11 + 9;

uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool BytesAt(const ByteReader &file, uint64_t offset, const char *text, int32_t length) {
    uint8_t bytes[16];
    return file(offset, bytes, length) == length && std::memcmp(bytes, text, size_t(length)) == 0;
}

// Each finder returns the start of its tag when the bytes before `end` are one, else `end`.

uint64_t BeforeId3v1(const ByteReader &file, uint64_t start, uint64_t end) {
    if (end - start < Id3v1Bytes) return end;
    return BytesAt(file, end - Id3v1Bytes, "TAG", 3) ? end - Id3v1Bytes : end;
}

uint64_t BeforeApe(const ByteReader &file, uint64_t start, uint64_t end) {
    if (end - start < ApeFooterBytes) return end;
    uint8_t footer[ApeFooterBytes];
    if (file(end - ApeFooterBytes, footer, int32_t(ApeFooterBytes)) != int32_t(ApeFooterBytes) ||
        std::memcmp(footer, "APETAGEX", 8) != 0)
        return end;
    const uint32_t size = LittleEndian32(footer + 12); // items and footer, not the header
    const uint32_t flags = LittleEndian32(footer + 20);
    if ((flags & ApeIsHeader) != 0 || size < ApeFooterBytes) return end;
    const uint64_t whole = uint64_t(size) + ((flags & ApeHasHeader) != 0 ? ApeFooterBytes : 0);
    if (whole > end - start) return end;
    const uint64_t tagStart = end - whole;
    if ((flags & ApeHasHeader) != 0 && !BytesAt(file, tagStart, "APETAGEX", 8)) return end;
    return tagStart;
}

uint64_t BeforeLyrics3(const ByteReader &file, uint64_t start, uint64_t end) {
    if (end - start < 9 + 11) return end;
    uint8_t trailer[15];
    if (end - start >= 15 + 11 && file(end - 15, trailer, 15) == 15 &&
        std::memcmp(trailer + 6, "LYRICS200", 9) == 0) {
        // Version 2: six decimal digits give the size of the block before them.
        uint64_t size = 0;
        for (int i = 0; i < 6; ++i) {
            if (trailer[i] < '0' || trailer[i] > '9') return end;
            size = size * 10 + uint64_t(trailer[i] - '0');
        }
        if (size < 11 || size + 15 > end - start) return end;
        const uint64_t tagStart = end - 15 - size;
        return BytesAt(file, tagStart, "LYRICSBEGIN", 11) ? tagStart : end;
    }
    if (!BytesAt(file, end - 9, "LYRICSEND", 9)) return end;
    // Version 1: the block starts at the last "LYRICSBEGIN" within its greatest length.
    const uint64_t reach = end - start < Lyrics3v1MaxBytes ? end - start : Lyrics3v1MaxBytes;
    static thread_local uint8_t block[Lyrics3v1MaxBytes];
    const int32_t got = file(end - reach, block, int32_t(reach));
    if (got != int32_t(reach)) return end;
    for (int64_t at = int64_t(reach) - 9 - 11; at >= 0; --at)
        if (std::memcmp(block + at, "LYRICSBEGIN", 11) == 0) return end - reach + uint64_t(at);
    return end;
}

uint64_t BeforeId3v2Footer(const ByteReader &file, uint64_t start, uint64_t end) {
    if (end - start < 20) return end;
    uint8_t footer[10];
    if (file(end - 10, footer, 10) != 10 || std::memcmp(footer, "3DI", 3) != 0) return end;
    uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (footer[i] & 0x80) return end;
        size = size << 7 | footer[i];
    }
    if (size + 20 > end - start) return end;
    const uint64_t tagStart = end - 20 - size;
    return BytesAt(file, tagStart, "ID3", 3) ? tagStart : end;
}

} // namespace

uint64_t AudioEndBeforeTrailingTags(const ByteReader &file, uint64_t audioStart, uint64_t end) {
    if (end <= audioStart) return end;
    // Each pass takes off one tag; a handful covers every order writers use.
    for (int pass = 0; pass < 8; ++pass) {
        uint64_t before = BeforeId3v1(file, audioStart, end);
        if (before == end) before = BeforeApe(file, audioStart, end);
        if (before == end) before = BeforeLyrics3(file, audioStart, end);
        if (before == end) before = BeforeId3v2Footer(file, audioStart, end);
        if (before == end) break;
        end = before;
    }
    return end;
}

} // namespace mpegformat
