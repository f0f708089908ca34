// SPDX-License-Identifier: MIT
// The pass over a stream's frame headers that the engine's frame index, q2wav's stream report and
// Kestrel's play length share: the fuzz input is the stream, scanned from its first byte (and
// again from an offset the input picks) under both free-format rules. Every frame must lie
// where the pass says: after the last one and the bytes it passed over, a usable header with a
// length a frame can have and a byte of data after it. The pass that stops at a free-format
// stream must have taken the same frames as the one that measures it, up to where it stopped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mpegformat/header_scan.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_header_scan: %s\n", what);
    std::abort();
}

struct Pass {
    std::vector<mpegformat::ScannedFrame> frames;
    mpegformat::ScanEnd end = mpegformat::ScanEnd::None;
};

Pass Scan(const uint8_t *data, size_t size, uint64_t begin, mpegformat::FreeFormatRule rule) {
    const auto read = [data, size](uint64_t offset, uint8_t *to, int32_t count) -> int32_t {
        if (offset >= size) return 0;
        const size_t n = std::min(size_t(count), size_t(size - offset));
        std::memcpy(to, data + offset, n);
        return int32_t(n);
    };
    mpegformat::ScanRules rules;
    rules.freeFormat = rule;
    mpegformat::HeaderScan scan(read, begin, size, rules);
    Pass pass;
    uint64_t position = begin;
    mpegformat::ScannedFrame frame;
    while (scan.Next(frame)) {
        if (frame.offset != position + frame.skipped) Fail("a frame is not where the bytes passed over end");
        if (frame.offset + 4 >= size) Fail("a frame has no byte of data");
        if (!frame.header.Usable()) Fail("a frame's header is not usable");
        if (frame.length <= 4 || frame.length - 4 > mpegformat::kMaxFrameDataLength)
            Fail("a frame's length is not one a frame can have");
        const uint64_t next = frame.offset + uint64_t(frame.length);
        if (frame.missingBytes != (next > size ? int32_t(next - size) : 0))
            Fail("the bytes a cut frame lacks are miscounted");
        if (frame.information && frame.header.layer != 3) Fail("an information frame outside Layer III");
        position = next < size ? next : size;
        if (scan.Position() != position) Fail("the pass does not stand after the frame taken");
        pass.frames.push_back(frame);
        if (pass.frames.size() > size / 5 + 1) Fail("more frames than the bytes can hold");
    }
    pass.end = scan.Ended();
    if (pass.end == mpegformat::ScanEnd::None) Fail("the pass ended without a reason");
    if (pass.end == mpegformat::ScanEnd::OutOfTime) Fail("a pass without a budget ran out of time");
    if (pass.end == mpegformat::ScanEnd::FreeFormat && rule == mpegformat::FreeFormatRule::Measure)
        Fail("the pass that measures free-format frames stopped at one");
    if (scan.Position() < position || scan.Position() > size) Fail("the pass stopped outside the data");
    return pass;
}

void Compare(const uint8_t *data, size_t size, uint64_t begin) {
    const Pass stopping = Scan(data, size, begin, mpegformat::FreeFormatRule::Stop);
    const Pass measuring = Scan(data, size, begin, mpegformat::FreeFormatRule::Measure);
    if (stopping.frames.size() > measuring.frames.size()) Fail("stopping at free format took more frames");
    if (stopping.end == mpegformat::ScanEnd::DataEnd && stopping.frames.size() != measuring.frames.size())
        Fail("the two rules differ on a stream without free-format frames");
    for (size_t i = 0; i < stopping.frames.size(); ++i) {
        const mpegformat::ScannedFrame &a = stopping.frames[i], &b = measuring.frames[i];
        if (a.offset != b.offset || a.length != b.length || a.skipped != b.skipped ||
            a.information != b.information || a.header.word != b.header.word)
            Fail("the two rules differ before the first free-format frame");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Compare(data, size, 0);
    // From an offset the first bytes pick, as a pass that starts after a leading tag does.
    if (size >= 2) Compare(data, size, (uint64_t(data[0]) << 8 | data[1]) % size);
    return 0;
}
