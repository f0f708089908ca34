// SPDX-License-Identifier: MIT
// Shared pieces of the engine tests that go through the exports: temporary folders, streams
// built by hand (frames of silence with chosen headers), streams made by the Debian encoders,
// WAV files read back, and a conversion driven the way a caller drives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace q2test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// Each case starts with a freshly initialised engine and a folder of its own, and leaves no
// engine behind.
class EngineTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempFolder folder_;
};

template <typename Param>
class EngineParamTest : public EngineTest, public testing::WithParamInterface<Param> {};

// Header words of hand-made frames: MPEG-1 Layer III, no CRC, 44100 Hz.
constexpr uint32_t kLayer3JointStereo128k = 0xFFFB9040; // 128 kbit/s, joint stereo: 417 bytes
constexpr uint32_t kLayer3Mono64k = 0xFFFB50C0;         // 64 kbit/s, single channel: 208 bytes
constexpr uint32_t kLayer3Stereo128k48k = 0xFFFB9400;   // 128 kbit/s at 48000 Hz: 384 bytes

// Frame length in bytes of an MPEG-1 Layer III header word without padding.
int32_t Layer3FrameLength(uint32_t header);
// `count` frames of silence (all-zero side information and main data) with this header.
std::vector<uint8_t> SilentFrames(uint32_t header, int32_t count);
// The same for any header: `length` is the frame length in bytes, header included.
std::vector<uint8_t> SilentFrames(uint32_t header, int32_t length, int32_t count);
// A 128-byte ID3 version 1 tag with this title.
std::vector<uint8_t> Id3v1Tag(const std::string &title);

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
// The names in the folder, hidden ones included, sorted.
std::vector<std::string> FolderNames(const std::string &folder);
std::vector<uint8_t> ReadBytes(const std::string &path);

// Whether a program is on PATH, and running a shell command quietly (0 on success).
bool HaveTool(const std::string &name);
int RunQuietly(const std::string &command);
std::string Quoted(const std::string &text);

// Material made by the Debian tools; each skips the test (GTEST_SKIP in the caller) when
// the tools are missing: returns false then.
// A sox-made signal: `synth` is what follows "synth <seconds>" on sox's command line.
bool MakeSoxWav(const std::string &wav, double seconds, int32_t rate, int32_t channels,
                const std::string &synth);
// lame with the given options on a WAV file.
bool Encode(const std::string &wav, const std::string &mp3, const std::string &lameOptions);

struct WavFile {
    bool valid = false;
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    uint32_t riffSize = 0; // the RIFF chunk's size field
    uint32_t dataSize = 0; // the data chunk's size field
    uint64_t fileSize = 0;
    std::vector<int16_t> samples; // 16-bit files only, interleaved
    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};
WavFile ReadWav(const std::string &path);

// Polls MPEG_GetEndOfStream every few milliseconds; false when it has not become true in time.
bool WaitForEndOfStream(int32_t timeoutMs);
// In a child process (after fork): a private mount namespace with a tmpfs of `size` ("512k")
// mounted on `folder`, a real small file system that nothing outside the child sees and that
// goes with it. False when this system does not let the process mount one.
bool MountPrivateTmpfs(const std::string &folder, const char *size);

// Opens `input`, plays it into `wav` (output mode 2) and stops at the end, through the
// exports. Leaves the stream closed and the engine initialised. Returns the first engine code
// seen (0 when none) in `code`; false when the conversion did not end in time.
bool ConvertToWav(const std::string &input, const std::string &wav, int32_t *code = nullptr,
                  int32_t timeoutMs = 60000);

// Peak absolute sample value of a range of samples.
int32_t PeakOf(const std::vector<int16_t> &samples, size_t begin, size_t end);

} // namespace q2test
