// SPDX-License-Identifier: MIT
// Bit reader over a bounded byte range: reads past the end yield zero bits (and still
// advance), so damaged side information or main data can never read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace q2 {

class Layer3BitReader {
public:
    Layer3BitReader() = default;
    Layer3BitReader(const uint8_t *data, size_t bytes) : data_(data), endBit_(bytes * 8) {}

    size_t Position() const { return position_; }
    void Seek(size_t bit) { position_ = bit; }
    size_t EndBit() const { return endBit_; }

    unsigned Bit() {
        size_t p = position_++;
        if (p >= endBit_) return 0;
        return (data_[p >> 3] >> (7 - (p & 7))) & 1u;
    }

    // n from 0 to 24.
    unsigned Bits(int n) {
        if (n <= 0) return 0;
        const unsigned value = Peek(n);
        position_ += static_cast<size_t>(n);
        return value;
    }

    // The next n bits (1 to 24) without moving on; bits past the end read as zeros.
    unsigned Peek(int n) const { return static_cast<unsigned>(Window() >> (64 - n)); }
    // The next 57 or more bits, for a caller that takes several fields at once.
    uint64_t Peek57() const { return Window(); }
    // Moves on by n bits, as reading them would.
    void Skip(int n) { position_ += static_cast<size_t>(n); }

private:
    // The 64 bits from the current position on, the first one in the top bit: at least 57 of
    // them read (at most 7 are skipped in the first byte), the rest and any past the end zero.
    // A whole-word load where eight bytes remain, byte by byte near the end.
    uint64_t Window() const {
        if (position_ >= endBit_) return 0;
        const size_t byte = position_ >> 3;
        const size_t bytes = endBit_ >> 3;
        uint64_t word = 0;
        if (byte + 8 <= bytes) {
            std::memcpy(&word, data_ + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            for (size_t b = byte; b < byte + 8; ++b)
                word = word << 8 | (b < bytes ? data_[b] : 0u);
        }
        return word << (position_ & 7);
    }

    const uint8_t *data_ = nullptr;
    size_t endBit_ = 0;
    size_t position_ = 0;
};

} // namespace q2
