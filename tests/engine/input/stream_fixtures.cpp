// SPDX-License-Identifier: MIT
#include "stream_fixtures.h"

#include "test_material.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace q2test {

// The layer and CRC fields are stored inverted: layer 3 is written as 1 and layer 1 as 3, and a
// set bit 16 means no CRC. The default spec gives 0xFFFB9040: version 3, layer bits 1, no CRC, bit
// rate index 9 and mode 1. Masks keep an oversized value out of the neighbouring fields.
uint32_t HeaderWord(const HeaderSpec &spec) {
    uint32_t word = 0xFFE00000u;
    word |= uint32_t(spec.version & 3) << 19;
    word |= uint32_t((4 - spec.layer) & 3) << 17;
    word |= uint32_t(spec.crc ? 0 : 1) << 16;
    word |= uint32_t(spec.bitrateIndex & 15) << 12;
    word |= uint32_t(spec.samplingBits & 3) << 10;
    word |= uint32_t(spec.padding & 1) << 9;
    word |= uint32_t(spec.mode & 3) << 6;
    word |= uint32_t(spec.modeExtension & 3) << 4;
    return word;
}

// Uses the engine's own decoder, so fixture lengths follow the same rules as the stream under
// test. A word it rejects throws, which ends the test early instead of building a file of the
// wrong size.
int32_t FrameLengthOf(uint32_t word, int32_t freeSlots) {
    q2::FrameHeader header;
    if (q2::DecodeHeaderWord(word, header, freeSlots) != q2::HeaderFault::None)
        throw std::runtime_error("fixture header does not decode");
    return header.FrameLength;
}

// The length must be at least 4, because the header bytes are stored without a check.
Bytes MakeFrame(uint32_t word, uint8_t seed, int32_t freeSlots) {
    const int32_t length = FrameLengthOf(word, freeSlots);
    Bytes frame(static_cast<size_t>(length));
    frame[0] = uint8_t(word >> 24);
    frame[1] = uint8_t(word >> 16);
    frame[2] = uint8_t(word >> 8);
    frame[3] = uint8_t(word);
    // With seed 0x11 the first data byte is (17 + 4 * 7) % 208 = 45. The remainder stays below
    // 0xD0, so no data byte can be the 0xFF that starts a sync word.
    for (int32_t i = 4; i < length; ++i)
        frame[size_t(i)] = uint8_t((seed + i * 7) % 0xD0);
    return frame;
}

Bytes MakeFrames(uint32_t word, int count, uint8_t seed) {
    Bytes out;
    // The seed grows by one per frame and wraps at 256, so neighbouring frames share a header but
    // differ in data.
    for (int i = 0; i < count; ++i)
        Append(out, MakeFrame(word, uint8_t(seed + i)));
    return out;
}

// A linear congruential generator makes the bytes repeatable for a given seed. They come from the
// higher bits of the state, since its low bits repeat after short periods.
Bytes Junk(size_t count, uint32_t seed) {
    Bytes out(count);
    uint32_t state = seed;
    for (auto &byte : out) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t((state >> 16) % 0xD0);
    }
    return out;
}

// The size is stored as four groups of 7 bits, which keeps 0xFF out of it: 300 becomes 0, 0, 2,
// 44. It counts the body alone, not the 10-byte header or footer, and must stay below 2^28.
Bytes Id3v2Tag(uint32_t bodySize, const Bytes &body, bool footer) {
    Bytes tag = {'I',
                 'D',
                 '3',
                 4,
                 0,
                 uint8_t(footer ? 0x10 : 0),
                 uint8_t((bodySize >> 21) & 0x7F),
                 uint8_t((bodySize >> 14) & 0x7F),
                 uint8_t((bodySize >> 7) & 0x7F),
                 uint8_t(bodySize & 0x7F)};
    for (uint32_t i = 0; i < bodySize; ++i)
        tag.push_back(body.empty() ? 0 : body[i % body.size()]);
    if (footer) {
        // The footer is the header with its letters reversed. It is built in a separate vector
        // because appending a range of the tag to itself would use iterators that the growth
        // invalidates.
        Bytes end(tag.begin(), tag.begin() + 10);
        end[0] = '3';
        end[1] = 'D';
        end[2] = 'I';
        Append(tag, end);
    }
    return tag;
}

Bytes Id3v1Tag(const std::string &title) {
    Bytes tag(128, ' ');
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    // The title field holds 30 bytes; a longer title is cut, and a shorter one keeps the space
    // fill.
    for (size_t i = 0; i < title.size() && i < 30; ++i)
        tag[3 + i] = uint8_t(title[i]);
    tag[127] = 12;
    return tag;
}

void Append(Bytes &to, const Bytes &from) {
    to.insert(to.end(), from.begin(), from.end());
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ is
    // taken only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "q2input-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string &name, const Bytes &bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

OpenedStream::OpenedStream(const std::string &p) : path(p) {
    // The name is taken from the member, not from the parameter, so its characters live as long as
    // the context. File name and error state are set before the stream is constructed from the
    // context.
    context.InputFilename = path.c_str();
    q2::LastError = 0;
    stream = std::make_unique<q2::InputStream>(context);
}

std::vector<FrameRecord> ReadAll(OpenedStream &s, int *zeros, int maxCalls) {
    std::vector<FrameRecord> frames;
    int zeroCount = 0;
    // Reading starts wherever the stream stands, so frames read earlier are not in the result.
    // Reaching maxCalls returns the partial list just as the end of data does.
    for (int call = 0; call < maxCalls; ++call) {
        const FrameRead result = s.Read();
        if (result == FrameRead::End) break;
        if (result == FrameRead::Searching) {
            ++zeroCount;
            continue;
        }
        frames.push_back({s.header.HeaderWord, s.stream->Buffers().Offset(), s.stream->Buffers().DataLength(),
                          s.header.SamplingRate, s.header.HeaderChanged});
    }
    if (zeros) *zeros = zeroCount;
    return frames;
}

bool HaveTool(const char *name) {
    return Run(std::string("command -v ") + name + " >/dev/null 2>&1");
}

bool Run(const std::string &command) {
    // A command that fails and one that cannot be started both give a nonzero status, hence false.
    return std::system(command.c_str()) == 0;
}

namespace {
std::string ExistingFolder(const std::string &dir) {
    if (dir.empty() || !std::filesystem::is_directory(dir)) return {};
    return dir;
}
} // namespace

std::string VectorsDir() {
    // The qualified name matters: without it this function would call itself.
    return ExistingFolder(kestrel::test::VectorsDir());
}

std::string IsoTablesDir() {
    return ExistingFolder(kestrel::test::IsoTablesDir());
}

Bytes ReadFile(const std::string &path) {
    // A file that cannot be opened gives an empty vector. The stream buffer iterators copy raw
    // bytes without skipping white space.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace q2test
