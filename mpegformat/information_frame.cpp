// SPDX-License-Identifier: MIT
#include "mpegformat/information_frame.h"

#include <cstring>

namespace mpegformat {

namespace {

// Reads the stream totals, seek table and encoder delay that an information frame carries in place
// of audio. ReadInformationFrame tries the Xing layout at the offset the side information
// dictates, then two bytes later if the frame has a CRC, then the VBRI layout at its fixed place.
// Each parser returns false before touching the tag when its identifier is not there, so one tag
// can be passed from try to try.
uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t BigEndian16(const uint8_t *p) {
    return uint32_t(p[0]) << 8 | p[1];
}

constexpr int32_t LameTagBytes = 36;     // from the encoder string to the tag CRC, inclusive
constexpr int32_t LameTagCrcOffset = 34; // tag CRC, covering the frame from its first byte
constexpr int32_t VbriOffset = 4 + 32;   // always 32 bytes after the header, whatever the format
constexpr int32_t VbriFixedBytes = 26;

// True means that the identifier was found, not that the tag is complete: when the frame ends
// early, the fields read so far are kept and the rest stay unset.
bool ParseXing(const uint8_t *frame, int32_t length, int32_t offset, VbrTag &tag) {
    if (offset < 0 || offset + 8 > length) return false;
    const uint8_t *p = frame + offset;
    if (std::memcmp(p, "Xing", 4) == 0)
        tag.Kind = VbrTagKind::Xing;
    else if (std::memcmp(p, "Info", 4) == 0)
        tag.Kind = VbrTagKind::Info;
    else
        return false;
    const uint32_t flags = BigEndian32(p + 4);
    // The optional fields are packed without gaps, so `at` has to move past each one that the
    // flags announce, or all later ones are read from the wrong place.
    int32_t at = offset + 8;
    auto fits = [&](int32_t n) { return at + n <= length; };
    if (flags & 1u) {
        if (!fits(4)) return true;
        tag.HasFrameCount = true;
        tag.FrameCount = BigEndian32(frame + at);
        at += 4;
    }
    if (flags & 2u) {
        if (!fits(4)) return true;
        tag.HasByteCount = true;
        tag.ByteCount = BigEndian32(frame + at);
        at += 4;
    }
    if (flags & 4u) {
        if (!fits(100)) return true;
        std::memcpy(tag.XingToc, frame + at, 100);
        // A table of contents must not run backwards; a broken one is not used for seeking.
        tag.HasXingToc = true;
        // Equal neighbours are allowed, as only a falling value rejects the table. The position
        // still moves on by 100 bytes, so the encoder fields are found either way.
        for (int i = 1; i < 100; ++i)
            if (tag.XingToc[i] < tag.XingToc[i - 1]) tag.HasXingToc = false;
        at += 100;
    }
    // No bounds check is needed here, since the next one starts from the advanced position.
    if (flags & 8u) at += 4; // quality indicator
    if (!fits(LameTagBytes)) return true;

    const uint8_t *lame = frame + at;
    std::memcpy(tag.Encoder, lame, 9);
    tag.Encoder[9] = 0;
    const uint16_t stored = uint16_t(BigEndian16(lame + LameTagCrcOffset));
    tag.LameTagCrcValid = LameTagCrc(frame, at + LameTagCrcOffset) == stored;
    // Encoders that write this tag identify themselves in its first bytes; a tag whose CRC holds is
    // trusted whatever its encoder string.
    const bool knownEncoder = std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 ||
                              std::memcmp(lame, "Lavc", 4) == 0 || std::memcmp(lame, "GOGO", 4) == 0;
    if (knownEncoder || tag.LameTagCrcValid) {
        tag.LameTagPresent = true;
        // Two 12-bit numbers share three bytes: 0x24 0x04 0x50 gives a delay of 0x240 = 576 and a
        // padding of 0x450 = 1104.
        tag.EncoderDelay = int32_t(lame[21]) << 4 | lame[22] >> 4;
        tag.EncoderPadding = (int32_t(lame[22]) & 15) << 8 | lame[23];
    }
    return true;
}

bool ParseVbri(const uint8_t *frame, int32_t length, VbrTag &tag) {
    if (VbriOffset + VbriFixedBytes > length) return false;
    const uint8_t *p = frame + VbriOffset;
    if (std::memcmp(p, "VBRI", 4) != 0) return false;
    tag.Kind = VbrTagKind::Vbri;
    tag.HasByteCount = true;
    tag.ByteCount = BigEndian32(p + 10);
    tag.HasFrameCount = true;
    tag.FrameCount = BigEndian32(p + 14);
    const uint32_t entries = BigEndian16(p + 18);
    const uint32_t scale = BigEndian16(p + 20);
    const uint32_t entryBytes = BigEndian16(p + 22);
    const uint32_t framesPerEntry = BigEndian16(p + 24);
    // An unusable table description does not reject the tag: the byte and frame counts stand, with
    // an empty table. The same holds when the table would run past the frame.
    if (entryBytes < 1 || entryBytes > 4 || framesPerEntry == 0 || entries == 0) return true;
    if (VbriOffset + VbriFixedBytes + int64_t(entries) * entryBytes > length) return true;
    const uint8_t *entry = p + VbriFixedBytes;
    tag.VbriToc.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < entryBytes; ++b)
            value = value << 8 | *entry++;
        // Entries are big-endian and stored in units of `scale`: bytes 0x01 0x2C with a scale of 2
        // become 600.
        tag.VbriToc.push_back(value * scale);
    }
    tag.VbriFramesPerEntry = framesPerEntry;
    return true;
}

} // namespace

// For MPEG-1 stereo this is 4 + 32 = 36, for mono at the low rates 4 + 9 = 13.
int32_t XingTagOffset(const FrameWord &header) {
    return 4 + header.SideInfoBytes();
}

// A bitwise CRC-16 that takes the lowest bit first and starts from 0, so an empty range yields 0.
uint16_t LameTagCrc(const uint8_t *data, int32_t length) {
    uint32_t crc = 0;
    for (int32_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return uint16_t(crc);
}

VbrTag ReadInformationFrame(const FrameWord &header, const uint8_t *frame, int32_t length) {
    VbrTag tag;
    if (header.layer == 3) {
        const int32_t offset = XingTagOffset(header);
        if (ParseXing(frame, length, offset, tag)) return tag;
        // Some encoders leave room for the CRC word before the identifier.
        if (header.protection && ParseXing(frame, length, offset + 2, tag)) return tag;
        if (ParseVbri(frame, length, tag)) return tag;
    }
    return VbrTag{};
}

} // namespace mpegformat
