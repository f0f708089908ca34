/*
 * Reads up to the first 256 KiB of an MPEG audio file, finds the first Layer III frame header and
 * looks behind its side information for a Xing or Info block with an encoder's fields after it.
 * ReadEncoderTag works on the index FirstFrame returns, and BigEndian assembles the header and
 * flag words. An early return hands back a tag with present still false.
 */
#include "encoder_tag.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace q2wav {

namespace {

// Enough for a leading ID3 version 2 tag of ordinary size and the first frame after it.
constexpr size_t kProbeBytes = 256 * 1024;

uint32_t BigEndian(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// Where the first frame starts: after an ID3 version 2 tag, at the first plausible header.
size_t FirstFrame(const std::vector<uint8_t> &data) {
    size_t at = 0;
    if (data.size() >= 10 && std::memcmp(data.data(), "ID3", 3) == 0) {
        // The tag size is a 28-bit number in 7-bit bytes; a footer adds 10 more bytes.
        const size_t size = static_cast<size_t>(data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 |
                            (data[8] & 0x7F) << 7 | (data[9] & 0x7F);
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the search starts at 267, or at 277
        // with a footer.
        at = 10 + size + ((data[5] & 0x10) ? 10 : 0);
    }
    for (; at + 4 <= data.size(); ++at) {
        const uint32_t word = BigEndian(&data[at], 4);
        // The 11 sync bits also turn up in other data, so the layer must be III, and bitrate index
        // 15 and sampling rate index 3 are refused.
        if ((word & 0xFFE00000u) == 0xFFE00000u && ((word >> 17) & 3) == 1 && ((word >> 12) & 15) != 15 &&
            ((word >> 10) & 3) != 3)
            return at;
    }
    return data.size();
}

} // namespace

EncoderTag ReadEncoderTag(const std::string &path) {
    EncoderTag tag;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return tag;
    std::vector<uint8_t> data(kProbeBytes);
    data.resize(std::fread(data.data(), 1, data.size(), file.get()));

    const size_t frame = FirstFrame(data);
    if (frame + 4 > data.size()) return tag;
    const uint32_t header = BigEndian(&data[frame], 4);
    const bool mpeg1 = (header >> 19) & 1;
    const bool mono = ((header >> 6) & 3) == 3;
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const bool crc = ((header >> 16) & 1) == 0;
    // In MPEG-1 stereo the block is at frame + 36. The second offset allows for a 2-byte CRC and
    // is tried only when the header announces one.
    for (size_t offset : {frame + 4 + sideInfo, frame + 4 + sideInfo + 2}) {
        if (offset + 8 > data.size()) break;
        if (std::memcmp(&data[offset], "Xing", 4) != 0 && std::memcmp(&data[offset], "Info", 4) != 0) {
            if (!crc) break;
            continue;
        }
        const uint32_t flags = BigEndian(&data[offset + 4], 4);
        size_t at = offset + 8;
        at += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        if (at + 24 > data.size()) return tag;
        const char *encoder = reinterpret_cast<const char *>(&data[at]);
        static const char *const kKnown[] = {"LAME", "Lavf", "Lavc", "GOGO"};
        for (const char *known : kKnown)
            tag.present = tag.present || std::memcmp(encoder, known, 4) == 0;
        if (!tag.present) return tag;
        tag.encoder.assign(encoder, strnlen(encoder, 9));
        // Two 12-bit numbers share the middle byte: 0x24 0x04 0x50 gives delay 0x240 = 576 and
        // padding 0x450 = 1104.
        tag.delay = static_cast<int32_t>(data[at + 21]) << 4 | data[at + 22] >> 4;
        tag.padding = (static_cast<int32_t>(data[at + 22]) & 15) << 8 | data[at + 23];
        return tag;
    }
    return tag;
}

} // namespace q2wav
