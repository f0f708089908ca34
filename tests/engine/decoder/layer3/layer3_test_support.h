// SPDX-License-Identifier: MIT
// Test helpers for building Layer III bit streams by hand: a bit writer, and the code word
// of a value in a code tree (found by walking the tree itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/huffman_tables.h"

namespace q2test {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            PutBit((value >> i) & 1u);
    }
    void PutBit(unsigned bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<uint8_t>(0x80u >> (count_ % 8));
        ++count_;
    }
    void PutCode(const std::string &code) {
        for (char c : code)
            PutBit(c == '1');
    }
    size_t Bits() const { return count_; }
    // The bytes, padded with `extra` zero bytes.
    std::vector<uint8_t> Bytes(size_t extra = 0) const {
        std::vector<uint8_t> out = bytes_;
        out.resize(out.size() + extra, 0);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// All code words of a tree: leaf value -> code ("" for the one-leaf trees).
inline void CollectCodes(const int16_t *entries, int index, const std::string &prefix,
                         std::vector<std::pair<int, std::string>> &out) {
    if (entries[index] >= 0) {
        out.emplace_back(entries[index], prefix);
        return;
    }
    CollectCodes(entries, index + 1, prefix + "0", out);
    CollectCodes(entries, index + 1 - entries[index], prefix + "1", out);
}

inline std::string CodeOf(const q2::HuffmanTree &tree, int leaf) {
    std::vector<std::pair<int, std::string>> codes;
    CollectCodes(tree.entries, 0, "", codes);
    for (const auto &[value, code] : codes)
        if (value == leaf) return code;
    return "?";
}

} // namespace q2test
