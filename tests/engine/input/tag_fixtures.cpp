// SPDX-License-Identifier: MIT
#include "tag_fixtures.h"

#include <cstdio>

namespace q2test {

namespace {

using Bytes = std::vector<uint8_t>;

void AppendBytes(Bytes &to, const Bytes &from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Lowest byte first: 2000 becomes 0xD0, 0x07, 0, 0.
void PutLittleEndian(Bytes &to, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

// A xorshift generator: the same seed repeats the same bytes. The seed must not be zero, because
// zero would stay zero through every step.
Bytes Noise(size_t count, uint32_t seed) {
    Bytes out(count);
    uint32_t state = seed;
    for (auto &byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = uint8_t(state >> 24);
    }
    return out;
}

Bytes TextBytes(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

Bytes ApeTag(size_t coverBytes, bool withHeader) {
    Bytes items;
    PutLittleEndian(items, uint32_t(coverBytes));
    PutLittleEndian(items, 2); // binary item
    AppendBytes(items, TextBytes("Cover Art (Front)"));
    items.push_back(0);
    AppendBytes(items, Noise(coverBytes, 11));
    // The size covers the items and the 32-byte footer but not the header. A cover of 1000 bytes
    // gives 1026 bytes of items and a size of 1058, while the whole tag with header takes 1090.
    const uint32_t size = uint32_t(items.size() + 32);
    auto block = [&](bool header) {
        Bytes b = TextBytes("APETAGEX");
        PutLittleEndian(b, 2000);
        PutLittleEndian(b, size);
        PutLittleEndian(b, 1);
        // Bit 31 says that the tag has a header, and bit 29 marks the block that is the header.
        PutLittleEndian(b, (withHeader ? 0x80000000u : 0) | (header ? 0x20000000u : 0));
        b.resize(b.size() + 8, 0);
        return b;
    };
    Bytes tag = withHeader ? block(true) : Bytes{};
    AppendBytes(tag, items);
    AppendBytes(tag, block(false));
    return tag;
}

Bytes Lyrics3v2(size_t lyricsBytes) {
    std::string lyrics(lyricsBytes, 'l');
    Bytes block = TextBytes("LYRICSBEGIN");
    AppendBytes(block, TextBytes("IND00003110"));
    char field[16];
    // The length field has five digits, so lyricsBytes must not exceed 99999.
    std::snprintf(field, sizeof field, "LYR%05zu", lyricsBytes);
    AppendBytes(block, TextBytes(field));
    AppendBytes(block, TextBytes(lyrics));
    char size[8];
    // Taken before the size and end marker are appended, so it leaves both out: 100 bytes of
    // lyrics give 000130.
    std::snprintf(size, sizeof size, "%06zu", block.size());
    AppendBytes(block, TextBytes(size));
    AppendBytes(block, TextBytes("LYRICS200"));
    return block;
}

// Without a size field, the start can only be found by searching back for the opening marker.
Bytes Lyrics3v1() {
    Bytes block = TextBytes("LYRICSBEGIN");
    AppendBytes(block, TextBytes(std::string(3000, 'w')));
    AppendBytes(block, TextBytes("LYRICSEND"));
    return block;
}

} // namespace q2test
