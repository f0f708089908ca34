// SPDX-License-Identifier: MIT
// The bit reader of every layer, over a bounded byte range: the current frame's data for
// Layers I and II, its side information and main data for Layer III.
//
// Inline because the decoders call it for every field and code word of every frame. It never
// reads outside its range: bits past the end read as zeros while the position runs on, so a
// damaged frame costs that frame and nothing else, and Layer III can tell from the position how
// far a granule overran its bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace q2 {

class BitReader {
public:
    BitReader() = default;
    // `bytes` bytes from `data`; the reader stands at bit `start` (0 = most significant bit of data[0]).
    BitReader(const uint8_t *data, size_t bytes, size_t start = 0)
        : data_(data), bytes_(bytes), position_(start) {}

    // Bits from the start of the range; differences give the bits read.
    size_t Position() const { return position_; }
    void Seek(size_t bit) { position_ = bit; }
    size_t EndBit() const { return bytes_ * 8; }
    const uint8_t *Data() const { return data_; }
    // Bits between the reader and the end of the range; 0 once it stands at or past the end.
    int32_t BitsLeft() const { return position_ < EndBit() ? int32_t(EndBit() - position_) : 0; }
    // Bits beyond the end were asked for (since the reader was placed, or since ClearOverrun).
    bool Overran() const { return position_ > EndBit(); }
    // Back to the end of the range, where the overrun stopped being real data.
    void ClearOverrun() {
        if (position_ > EndBit()) position_ = EndBit();
    }

    unsigned ReadBit() {
        const size_t p = position_++;
        if ((p >> 3) >= bytes_) return 0;
        return (data_[p >> 3] >> (7 - (p & 7))) & 1u;
    }

    // n from 0 to 24 bits, the first one read in the most significant bit of the result.
    unsigned ReadBits(int n) {
        // Two shifts, so that n = 0 reads nothing without a branch.
        const unsigned value = static_cast<unsigned>((Window() >> 1) >> (63 - n));
        position_ += static_cast<size_t>(n);
        return value;
    }

    // The next n bits (1 to 24) without moving on.
    unsigned Peek(int n) const { return static_cast<unsigned>(Window() >> (64 - n)); }
    // The next 57 or more bits, for a caller that takes several fields at once.
    uint64_t Peek57() const { return Window(); }
    // Moves on by n >= 0 bits, as reading them would.
    void Skip(int n) { position_ += static_cast<size_t>(n); }

private:
    // The 64 bits from the current position on, the first one in the top bit: at least 57 of
    // them read (at most 7 are skipped in the first byte), the rest and any past the end zero.
    // A whole-word load where eight bytes remain; near the end and past it, out of line.
    uint64_t Window() const {
        const size_t byte = position_ >> 3;
        if (byte + 8 > bytes_) [[unlikely]]
            return WindowNearEnd();
        uint64_t word;
        std::memcpy(&word, data_ + byte, 8);
        return __builtin_bswap64(word) << (position_ & 7);
    }
    // Byte by byte: those at and past the end read as zero.
    [[gnu::noinline]] uint64_t WindowNearEnd() const {
        const size_t byte = position_ >> 3;
        uint64_t word = 0;
        for (size_t b = byte; b < byte + 8; ++b)
            word = word << 8 | (b < bytes_ ? data_[b] : 0u);
        return word << (position_ & 7);
    }

    const uint8_t *data_ = nullptr;
    size_t bytes_ = 0;
    size_t position_ = 0;
};

} // namespace q2
