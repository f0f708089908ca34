// Bit reader over a bounded byte range: reads past the end yield zero bits (and still
// advance), so damaged side information or main data can never read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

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
        unsigned value = 0;
        if (position_ + n <= endBit_ && n > 0) {
            size_t byte = position_ >> 3;
            unsigned shift = position_ & 7;
            // Up to 32 bits are needed: gather four bytes, but never past the end.
            uint32_t window = 0;
            size_t lastByte = (position_ + n - 1) >> 3;
            for (size_t b = byte; b < byte + 4; ++b)
                window = window << 8 | (b <= lastByte ? data_[b] : 0u);
            value = static_cast<unsigned>((window << shift) >> (32 - n));
            position_ += n;
            return value;
        }
        for (int i = 0; i < n; ++i)
            value = value << 1 | Bit();
        return value;
    }

private:
    const uint8_t *data_ = nullptr;
    size_t endBit_ = 0;
    size_t position_ = 0;
};

} // namespace q2
