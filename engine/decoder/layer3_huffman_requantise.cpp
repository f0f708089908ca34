// SPDX-License-Identifier: MIT
// Huffman decoding and requantisation of one granule and channel.
#include <algorithm>
#include <bit>
#include <cstring>

#include "decoder/huffman_lookup.h"
#include "decoder/layer3.h"

namespace q2 {

namespace {

// The scale of a band span: 2^(gain / 4) from the global gain, the subblock gain of its window,
// its scale factor and the preemphasis.
float SpanScale(const BandSpan &s, const GranuleInfo &g, const ScaleFactors &sf, const Layer3Tables &tables) {
    const int shift = 1 + g.scalefacScale;
    int index = g.gainBase;
    if (s.window == 3) {
        const int preemphasis = g.preflag ? kPreemphasis[s.band] : 0;
        index += (sf.values[s.scaleIndex] + preemphasis) << shift;
    } else {
        index += 8 * g.subblockGain[s.window] + (sf.values[s.scaleIndex] << shift);
    }
    // Extreme gains can reach past the table's last entry, whose value is already far below
    // audibility: stay inside it.
    index = std::clamp(index, 0, Layer3Tables::kGainEntries - 1);
    return tables.gainPower[index];
}

// One big value from the bits of its pair's window after the `used` bits before it: the
// magnitude (15 extended by linbits, in the tables that have them), then its sign, which only a
// non-zero value has; as the signed 4/3 power of the magnitude. Written without branches on the
// data: which way each value goes cannot be predicted.
template <bool kLinbits>
float BigValue(const float *powers, uint64_t window, int &used, int magnitude, int linbits) {
    if constexpr (kLinbits) {
        const int extension = magnitude == 15 ? linbits : 0;
        magnitude += static_cast<int>((window << used) >> 1 >> (63 - extension));
        used += extension;
    }
    const bool nonZero = magnitude != 0;
    const uint32_t negative = static_cast<uint32_t>((window << used) >> 63) & nonZero;
    used += nonZero;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(powers[magnitude]) ^ negative << 31); // +0 for 0
}

// The reader's bits in a register, for the codes of a granule: refilled from memory before each
// code while the code is being looked up (the look-up's first bits are already there), so that
// the chain from one code to the next is the look-up alone. Only where eight whole bytes are left
// to load; nearer the end the caller goes on with the reader itself.
class BitWindow {
public:
    explicit BitWindow(const BitReader &reader)
        : data_(reader.Data()), end_(reader.Data() + reader.EndBit() / 8), position_(reader.Position()) {
        next_ = data_ + position_ / 8;
        if (!Refillable()) return;
        Refill();
        const int skip = static_cast<int>(position_ & 7);
        bits_ <<= skip;
        count_ -= skip;
    }

    bool Refillable() const { return end_ - next_ >= 8; }
    // Afterwards all 64 bits are the reader's next ones (count_ of them counted, in whole bytes);
    // after the bits taken since (at most 47) at least 17 of them still are, enough for the root
    // look-up of the next code before its own refill.
    void Refill() {
        uint64_t word;
        std::memcpy(&word, next_, 8);
        bits_ |= __builtin_bswap64(word) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    uint64_t Bits() const { return bits_; }
    void Take(int n) {
        bits_ <<= n;
        count_ -= n;
        position_ += static_cast<size_t>(n);
    }
    size_t Position() const { return position_; }

private:
    const uint8_t *data_;
    const uint8_t *end_;
    const uint8_t *next_;
    size_t position_;
    uint64_t bits_ = 0; // the next count_ bits at the top (below them the next bits, or zeros)
    static_assert(kHuffmanRootBits <= 17);
    int count_ = 0;
};

// The pairs from `pair` to `end` of one region into values[2 * pair...]; false when they need more
// bits than the granule has.
template <bool kLinbits>
bool DecodePairs(BitReader &reader, size_t endBit, const HuffmanLookup &lookup, const float *powers, int pair,
                 int end, float *values) {
    const HuffmanLookupEntry *entries = lookup.entries.data();
    const int linbits = lookup.tree->linbits;
    const int rootShift = lookup.rootShift;
    BitWindow window(reader);
    for (; pair < end && window.Refillable(); ++pair) {
        const HuffmanLookupEntry first = entries[window.Bits() >> rootShift];
        window.Refill();
        const uint64_t bits = window.Bits();
        const HuffmanLookupEntry leaf = first & kHuffmanLink ? LookupCode(entries, rootShift, bits) : first;
        // On at once: the next pair's code does not wait for this pair's values.
        window.Take(LeafWithValuesLength(leaf));
        int used = LeafLength(leaf);
        const int code = LeafValue(leaf);
        values[2 * pair] = BigValue<kLinbits>(powers, bits, used, code >> 4, linbits);
        values[2 * pair + 1] = BigValue<kLinbits>(powers, bits, used, code & 15, linbits);
        // A damaged granule may claim more values than its bits hold: stop early rather than
        // decode the rest of the main data as this granule's.
        if (window.Position() > endBit) {
            reader.Seek(window.Position());
            return false;
        }
    }
    reader.Seek(window.Position());
    for (; pair < end; ++pair) {
        const uint64_t bits = reader.Peek57();
        const HuffmanLookupEntry leaf = LookupCode(entries, rootShift, bits);
        reader.Skip(LeafWithValuesLength(leaf));
        int used = LeafLength(leaf);
        const int code = LeafValue(leaf);
        values[2 * pair] = BigValue<kLinbits>(powers, bits, used, code >> 4, linbits);
        values[2 * pair + 1] = BigValue<kLinbits>(powers, bits, used, code & 15, linbits);
        if (reader.Position() > endBit) return false;
    }
    return true;
}

// A count1 code (at most 6 bits) and its up to four sign bits.
constexpr size_t kLongestQuadruple = 10;

constexpr float kOne = 1.0f;

// The four values of a count1 quadruple by its code (v << 3 | w << 2 | x << 1 | y) and the four
// bits after it: each one of the code takes the next of those bits as its sign.
constexpr struct QuadrupleValues {
    float values[16][16][4];
    constexpr QuadrupleValues() : values() {
        for (int code = 0; code < 16; ++code) {
            for (int signs = 0; signs < 16; ++signs) {
                int sign = 3;
                for (int bit = 3; bit >= 0; --bit)
                    values[code][signs][3 - bit] =
                        (code >> bit & 1) ? ((signs >> sign--) & 1 ? -kOne : kOne) : 0.0f;
            }
        }
    }
} kQuadruples;

// Reads the big values and the count1 quadruples of a granule into `values`, in coding order and
// before the bands' scales; returns how many were read, or -1 when the codes need more bits than
// the granule has. A pair's code, linbits and signs (at most 19 + 2 * 14 bits) come from one
// window of the reader.
int DecodeValues(BitReader &reader, size_t endBit, const GranuleInfo &g, const BandMap &map,
                 const Layer3Tables &tables, float *values) {
    const float *powers = tables.powerFourThirds;
    // Big values: pairs, in up to three regions with their own tables; never more than the
    // map places.
    const int pairs = std::min(g.bigValues, map.valueCount / 2);
    const int region1 = std::min(pairs, g.region1Start / 2);
    const int region2 = std::min(pairs, std::max(region1, g.region2Start / 2));
    const int regionEnds[3] = {region1, region2, pairs};
    int pair = 0;
    for (int region = 0; region < 3; ++region) {
        const HuffmanLookup &lookup = PairLookup(g.tableSelect[region]);
        const bool decoded =
            lookup.tree->linbits > 0
                ? DecodePairs<true>(reader, endBit, lookup, powers, pair, regionEnds[region], values)
                : DecodePairs<false>(reader, endBit, lookup, powers, pair, regionEnds[region], values);
        if (!decoded) return -1;
        pair = regionEnds[region];
    }
    int count = 2 * pairs;

    // Count1: quadruples of magnitude 0 or 1 until the granule's bits end. A quadruple cut off
    // by the end of the bits keeps only the values read in full.
    const HuffmanLookup &quadLookup = QuadLookup(g.count1Table);
    const HuffmanLookupEntry *quadEntries = quadLookup.entries.data();
    // All of a quadruple's bits inside the granule: its code, then the next four bits, of which
    // the first as many as the code has ones are the signs, pick the four values (a zero takes no
    // sign bit). The codes (at most 6 bits) are all in the root table.
    BitWindow window(reader);
    while (count + 4 <= map.valueCount && window.Position() + kLongestQuadruple <= endBit &&
           window.Refillable()) {
        const HuffmanLookupEntry leaf = quadEntries[window.Bits() >> quadLookup.rootShift];
        window.Refill();
        const int signs = static_cast<int>((window.Bits() << LeafLength(leaf)) >> 60);
        std::memcpy(values + count, kQuadruples.values[LeafValue(leaf)][signs], sizeof(float) * 4);
        count += 4;
        window.Take(LeafWithValuesLength(leaf));
    }
    reader.Seek(window.Position());
    while (count < map.valueCount && reader.Position() < endBit) {
        const int wanted = std::min(4, map.valueCount - count);
        if (wanted == 4 && reader.Position() + kLongestQuadruple <= endBit) {
            // As above, near the end of the reader's bytes.
            const uint64_t window = reader.Peek57();
            const HuffmanLookupEntry leaf = LookupCode(quadEntries, quadLookup.rootShift, window);
            const int code = LeafValue(leaf);
            const int signs = static_cast<int>((window << LeafLength(leaf)) >> 60);
            std::memcpy(values + count, kQuadruples.values[code][signs], sizeof(float) * 4);
            count += 4;
            reader.Skip(LeafWithValuesLength(leaf));
            continue;
        }
        const int code = DecodeHuffmanBounded(quadLookup, reader, endBit);
        if (code < 0) break;
        for (int bit = 3; bit > 3 - wanted; --bit) {
            float value = 0.0f;
            if (code & (1 << bit)) {
                if (reader.Position() >= endBit) return reader.Position() > endBit ? -1 : count;
                value = reader.ReadBit() ? -kOne : kOne;
            }
            values[count++] = value;
        }
    }
    return reader.Position() > endBit ? -1 : count;
}

// Places the first `count` values in coding order at their lines, each times its band's scale.
// (The sign commutes with the product, so this is the same float as scaling the magnitude first.)
void PlaceValues(const float *values, int count, const GranuleInfo &g, const ScaleFactors &sf,
                 const BandMap &map, const Layer3Tables &tables, float *lines) {
    for (int i = 0, span = 0; i < count && span < map.spanCount; ++span) {
        const BandSpan &s = map.spans[span];
        const float scale = SpanScale(s, g, sf, tables);
        const int n = std::min<int>(s.count, count - i);
        const float *from = values + i;
        i += n;
        if (s.step == 1 && s.firstLine + n <= kGranuleLines) {
            float *to = lines + s.firstLine;
            for (int k = 0; k < n; ++k)
                to[k] = from[k] * scale;
            continue;
        }
        // Lines beyond the granule are dropped.
        for (int k = 0, line = s.firstLine; k < n; ++k, line += s.step)
            if (line < kGranuleLines) lines[line] = from[k] * scale;
    }
}

} // namespace

bool DecodeSpectrum(BitReader &reader, size_t granuleStart, const GranuleInfo &g, const ScaleFactors &sf,
                    int rateRow, float *lines) {
    const Layer3Tables &tables = GetLayer3Tables();
    const BandMap &map = tables.maps[rateRow][static_cast<int>(g.Map())];
    const size_t endBit = granuleStart + static_cast<size_t>(g.part23Length);
    std::memset(lines, 0, sizeof(float) * kGranuleLines);
    // A granule that claims bits beyond the frame's main data is damaged: nothing of it is
    // read from bytes that are not its own.
    if (endBit > reader.EndBit()) return false;
    float values[kGranuleLines];
    const int count = DecodeValues(reader, endBit, g, map, tables, values);
    if (count < 0) return false;
    PlaceValues(values, count, g, sf, map, tables, lines);
    reader.Seek(endBit); // surplus bits (stuffing) are skipped
    return true;
}

BandMaxima FindBandMaxima(const float *lines, const BandMap &map) {
    BandMaxima maxima{{0, 0, 0}, 0};
    if (map.longBands < 22 && map.longBands > 0)
        maxima.shortBand[0] = maxima.shortBand[1] = maxima.shortBand[2] = 3;
    for (int i = 0; i < map.spanCount; ++i) {
        const BandSpan &s = map.spans[i];
        bool nonZero = false;
        for (int k = 0, line = s.firstLine; k < s.count && line < kGranuleLines; ++k, line += s.step)
            nonZero |= lines[line] != 0.0f;
        if (!nonZero) continue;
        if (s.window == 3)
            maxima.longBand = std::max(maxima.longBand, s.band + 1);
        else
            maxima.shortBand[s.window] = std::max(maxima.shortBand[s.window], s.band + 1);
    }
    return maxima;
}

} // namespace q2
