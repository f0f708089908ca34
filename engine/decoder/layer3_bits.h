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
        if (n <= 0) return 0;
        if (position_ >= endBit_ || static_cast<size_t>(n) > endBit_ - position_) return SlowBits(n);
        // Up to 31 bits span at most four bytes, all inside the data.
        const size_t first = position_ >> 3;
        const size_t last = (position_ + n - 1) >> 3;
        uint32_t window = 0;
        for (size_t b = first; b <= last; ++b)
            window = window << 8 | data_[b];
        const unsigned windowBits = static_cast<unsigned>(8 * (last - first + 1));
        const unsigned shift = windowBits - static_cast<unsigned>(position_ & 7) - static_cast<unsigned>(n);
        position_ += n;
        return (window >> shift) & ((1u << n) - 1u);
    }

private:
    unsigned SlowBits(int n) {
        unsigned value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 1 | Bit();
        return value;
    }

    const uint8_t *data_ = nullptr;
    size_t endBit_ = 0;
    size_t position_ = 0;
};

} // namespace q2
