// SPDX-License-Identifier: MIT
// Huffman decoding and requantisation of one granule and channel.
#include <algorithm>
#include <bit>
#include <cstring>

#include "decoder/huffman_lookup.h"
#include "decoder/layer3.h"

namespace q2 {

namespace {

// Walks the band spans of a map in coding order and knows the scale of the current one.
class SpanCursor {
public:
    SpanCursor(const BandMap &map, const GranuleInfo &g, const ScaleFactors &sf, const Layer3Tables &tables)
        : map_(map), g_(g), sf_(sf), tables_(tables) {}

    // False when the map is exhausted (all 576 lines placed).
    bool Next() {
        if (remaining_ > 0) return true;
        if (span_ >= map_.spanCount) return false;
        const BandSpan &s = map_.spans[span_++];
        line_ = s.firstLine;
        step_ = s.step;
        remaining_ = s.count;
        int shift = 1 + g_.scalefacScale;
        int index = g_.gainBase;
        if (s.window == 3) {
            int preemphasis = g_.preflag ? kPreemphasis[s.band] : 0;
            index += (sf_.values[s.scaleIndex] + preemphasis) << shift;
        } else {
            index += 8 * g_.subblockGain[s.window] + (sf_.values[s.scaleIndex] << shift);
        }
        // Extreme gains can reach past the table's last entry, whose value is already
        // far below audibility: stay inside it.
        index = std::clamp(index, 0, Layer3Tables::kGainEntries - 1);
        scale_ = tables_.gainPower[index];
        return true;
    }

    // Writes the value at the current line and moves on; lines beyond the granule are
    // dropped.
    void Put(float *lines, float value) {
        if (line_ < kGranuleLines) lines[line_] = value;
        line_ += step_;
        --remaining_;
    }

    float Scale() const { return scale_; }

private:
    const BandMap &map_;
    const GranuleInfo &g_;
    const ScaleFactors &sf_;
    const Layer3Tables &tables_;
    int span_ = 0;
    int line_ = 0;
    int step_ = 1;
    int remaining_ = 0;
    float scale_ = 0.0f;
};

// The bits of one big-values pair, taken from a window read once: its code (at most 19 bits)
// and, per value, up to 13 linbits and a sign, 47 bits in all, within the 57 the reader gives.
class PairBits {
public:
    explicit PairBits(uint64_t window) : window_(window) {}

    // n from 1 to 19.
    unsigned Take(int n) {
        const unsigned value = Peek(n);
        used_ += n;
        return value;
    }
    // n from 0 (which gives 0) to 19.
    unsigned Peek(int n) const { return static_cast<unsigned>((window_ << used_) >> 1 >> (63 - n)); }
    void Skip(int n) { used_ += n; }
    int Used() const { return used_; }

    // As DecodeHuffman(lookup, reader) on the window's bits.
    int Code(const HuffmanLookup &lookup) {
        const HuffmanLookupEntry &e = lookup.entries[Take(kHuffmanLookupBits)];
        used_ += e.length - kHuffmanLookupBits;
        if (e.leaf) return e.value;
        const int16_t *entries = lookup.tree->entries;
        int index = e.value;
        while (entries[index] < 0) {
            int skip = Take(1) ? -entries[index] : 0;
            index += 1 + skip;
        }
        return entries[index];
    }

private:
    uint64_t window_;
    int used_ = 0;
};

// A count1 code (at most 6 bits) and its up to four sign bits.
constexpr size_t kLongestQuadruple = 10;

// Requantisation of one big value: the 4/3 power of its magnitude (15 extended by linbits,
// when the table has them) times the band's scale, then its sign, which only a non-zero value
// has. Written without branches on the data: which way each value goes cannot be predicted.
float Requantise(const Layer3Tables &tables, PairBits &bits, int magnitude, int linbits, float scale) {
    const bool escaped = magnitude == 15; // with linbits 0 the extension is 0 bits long
    magnitude += escaped ? static_cast<int>(bits.Peek(linbits)) : 0;
    bits.Skip(escaped ? linbits : 0);
    const bool nonZero = magnitude != 0;
    const uint32_t negative = bits.Peek(1) & nonZero;
    bits.Skip(nonZero);
    const float value = tables.powerFourThirds[magnitude] * scale; // +0 for magnitude 0
    return std::bit_cast<float>(std::bit_cast<uint32_t>(value) ^ negative << 31);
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
    SpanCursor cursor(map, g, sf, tables);

    // Big values: pairs, in up to three regions with their own tables.
    const int pairs = g.bigValues;
    const int region1 = std::min(pairs, g.region1Start / 2);
    const int region2 = std::min(pairs, std::max(region1, g.region2Start / 2));
    const HuffmanLookup *regionLookups[3] = {&PairLookup(g.tableSelect[0]), &PairLookup(g.tableSelect[1]),
                                             &PairLookup(g.tableSelect[2])};
    for (int pair = 0; pair < pairs; ++pair) {
        const HuffmanLookup &lookup = *regionLookups[pair < region1 ? 0 : pair < region2 ? 1 : 2];
        if (!cursor.Next()) break;
        PairBits bits(reader.Peek57());
        const int leaf = bits.Code(lookup);
        const int linbits = lookup.tree->linbits;
        float x = Requantise(tables, bits, leaf >> 4, linbits, cursor.Scale());
        float y = Requantise(tables, bits, leaf & 15, linbits, cursor.Scale());
        reader.Skip(bits.Used());
        cursor.Put(lines, x);
        cursor.Put(lines, y);
        // A damaged granule may claim more values than its bits hold: stop early rather
        // than decode the rest of the main data as this granule's.
        if (reader.Position() > endBit) return false;
    }

    // Count1: quadruples of magnitude 0 or 1 until the granule's bits end. A quadruple
    // cut off by the end of the bits keeps only the values read in full.
    const HuffmanLookup &quadLookup = QuadLookup(g.count1Table);
    bool linesLeft = true;
    while (linesLeft && reader.Position() < endBit && cursor.Next()) {
        if (reader.Position() + kLongestQuadruple <= endBit) {
            // All of the quadruple's bits lie inside the granule: one window, no branches on
            // the values (a zero takes no sign bit).
            PairBits bits(reader.Peek57());
            const int leaf = bits.Code(quadLookup);
            for (int bit = 3; bit >= 0; --bit) {
                if (!cursor.Next()) {
                    linesLeft = false;
                    break;
                }
                const bool one = (leaf >> bit) & 1;
                const uint32_t negative = bits.Peek(1) & one;
                bits.Skip(one);
                const float magnitude = one ? cursor.Scale() : 0.0f;
                cursor.Put(lines, std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) ^ negative << 31));
            }
            reader.Skip(bits.Used());
            continue;
        }
        int leaf = DecodeHuffmanBounded(quadLookup, reader, endBit);
        if (leaf < 0) break;
        for (int bit = 3; bit >= 0; --bit) {
            if (!cursor.Next()) {
                linesLeft = false;
                break;
            }
            float value = 0.0f;
            if (leaf & (1 << bit)) {
                if (reader.Position() >= endBit) {
                    linesLeft = false;
                    break;
                }
                value = reader.ReadBit() ? -cursor.Scale() : cursor.Scale();
            }
            cursor.Put(lines, value);
        }
    }

    if (reader.Position() > endBit) return false;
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
