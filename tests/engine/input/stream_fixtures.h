// SPDX-License-Identifier: MIT
// Small input files built by the tests: hand-made frame headers and frames, temporary folders,
// streams opened on them, and the encoder tools of the system run as black boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/engine_context.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "tag_fixtures.h"

namespace q2 {
// Names the result in a failed expectation.
inline void PrintTo(FrameRead result, std::ostream *os) {
    *os << (result == FrameRead::Frame ? "Frame" : result == FrameRead::Searching ? "Searching" : "End");
}
} // namespace q2

namespace q2test {

using Bytes = std::vector<uint8_t>;
using q2::FrameRead;

enum Version { Mpeg1 = 3, Mpeg2 = 2, Mpeg25 = 0 };

struct HeaderSpec {
    int version = Mpeg1;
    int layer = 3;
    int bitrateIndex = 9;
    int samplingBits = 0;
    int padding = 0;
    int mode = 1;
    int modeExtension = 0;
    bool crc = false;
};

uint32_t HeaderWord(const HeaderSpec &spec);
// Frame length in bytes (header included) of a word; free format takes `freeSlots`.
int32_t FrameLengthOf(uint32_t word, int32_t freeSlots = 0);

// A whole frame: the header word, then data. The data bytes never hold a sync pattern
// (they stay below 0xE0) so that only the frames' own headers can be found.
Bytes MakeFrame(uint32_t word, uint8_t seed = 0x11, int32_t freeSlots = 0);
// `count` frames with the same header word.
Bytes MakeFrames(uint32_t word, int count, uint8_t seed = 0x11);
// Bytes without any sync pattern.
Bytes Junk(size_t count, uint32_t seed = 7);
// An ID3 version 2 tag of `bodySize` bytes whose body is `body` repeated (a fake picture).
Bytes Id3v2Tag(uint32_t bodySize, const Bytes &body, bool footer = false);
// An ID3 version 1 tag with the given title.
Bytes Id3v1Tag(const std::string &title);

void Append(Bytes &to, const Bytes &from);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    std::string Write(const std::string &name, const Bytes &bytes) const;

private:
    std::string path_;
};

// A stream opened on a file, with its own context and header.
struct OpenedStream {
    explicit OpenedStream(const std::string &path);
    std::string path;
    q2::EngineContext context;
    q2::FrameHeader header;
    std::unique_ptr<q2::InputStream> stream;
    q2::FrameRead Read() { return stream->ReadFrame(header); }
};

struct FrameRecord {
    uint32_t word;
    int64_t offset;
    int32_t dataLength;
    int32_t samplingRate;
    int32_t headerChanged;
};

// Reads frames until the data ends; `zeros` counts the calls that returned Searching. Stops after
// `maxCalls` calls so that a test of a hang fails instead of hanging.
std::vector<FrameRecord> ReadAll(OpenedStream &s, int *zeros = nullptr, int maxCalls = 100000);

bool HaveTool(const char *name);
// Runs a shell command; true on exit status 0.
bool Run(const std::string &command);
// The vectors folder from the test environment, or empty when it is missing.
std::string VectorsDir();
std::string IsoTablesDir();
Bytes ReadFile(const std::string &path);

} // namespace q2test
