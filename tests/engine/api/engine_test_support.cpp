// SPDX-License-Identifier: MIT
#include "engine_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

#include "quiver2.h"

namespace q2test {

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs this writable string. If it
    // fails, path_ stays empty, and the destructor takes that to mean there is nothing to remove.
    std::string pattern = (std::filesystem::temp_directory_path() / "q2-api-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload reports a failed removal without throwing a filesystem_error, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void EngineTest::SetUp() {
    // Whatever state an earlier test left is dropped first, so that MPEG_Init starts from nothing.
    MPEG_Deinit();
    ASSERT_TRUE(MPEG_Init());
}

void EngineTest::TearDown() {
    MPEG_Deinit();
}

int32_t Layer3FrameLength(uint32_t header) {
    static const int32_t kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int32_t rates[4] = {44100, 48000, 32000, 0};
    // Multiplying before dividing keeps the precision, and the largest product, 144000 * 320,
    // still fits an int. 0xFFFB9040 has bit rate index 9 and rate index 0: 144000 * 128 / 44100 =
    // 417, rounded down. A set padding bit adds one byte. Rate index 3 must not be passed, as its
    // table entry is a zero divisor.
    return 144000 * kbps[(header >> 12) & 15] / rates[(header >> 10) & 3] +
           static_cast<int32_t>((header >> 9) & 1);
}

std::vector<uint8_t> SilentFrames(uint32_t header, int32_t count) {
    return SilentFrames(header, Layer3FrameLength(header), count);
}

std::vector<uint8_t> SilentFrames(uint32_t header, int32_t length, int32_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(length) * count);
    for (int32_t frame = 0; frame < count; ++frame) {
        // The header goes out most significant byte first, whatever the host's byte order:
        // 0xFFFB9040 becomes FF FB 90 40.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(header >> shift));
        // `length` must be at least 4, since a negative difference would turn into a huge size_t.
        bytes.insert(bytes.end(), static_cast<size_t>(length - 4), 0);
    }
    return bytes;
}

std::vector<uint8_t> Id3v1Tag(const std::string &title) {
    std::vector<uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    // The title field holds 30 bytes: a longer title is cut, a shorter one stays padded with
    // zeros.
    for (size_t i = 0; i < title.size() && i < 30; ++i)
        tag[3 + i] = static_cast<uint8_t>(title[i]);
    return tag;
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderNames(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing is special to the shell inside single quotes but the quote itself, so it closes
        // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool HaveTool(const std::string &name) {
    return RunQuietly("command -v " + name) == 0;
}

int RunQuietly(const std::string &command) {
    // The result is the raw status from std::system, not the exit code, so compare it only with 0.
    // The redirections bind to the last command if `command` is a list.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

bool MakeSoxWav(const std::string &wav, double seconds, int32_t rate, int32_t channels,
                const std::string &synth) {
    if (!HaveTool("sox")) return false;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", seconds);
    // -R makes sox's random numbers repeatable, so noise is the same on each run. `synth` is left
    // unquoted because it may hold several arguments, such as "whitenoise vol 0.3".
    const std::string command = "sox -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 16 " + Quoted(wav) + " synth " + duration + " " + synth;
    return RunQuietly(command) == 0;
}

bool Encode(const std::string &wav, const std::string &mp3, const std::string &lameOptions) {
    if (!HaveTool("lame")) return false;
    return RunQuietly("lame --quiet " + lameOptions + " " + Quoted(wav) + " " + Quoted(mp3)) == 0;
}

namespace {

uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
    // doesn't fit a signed int. The caller checks that four bytes are there.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

WavFile ReadWav(const std::string &path) {
    WavFile wav;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    wav.fileSize = bytes.size();
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return wav;
    wav.riffSize = Le32(bytes, 4);
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at) + 4);
        const uint32_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            wav.channels = Le16(bytes, body + 2);
            wav.rate = static_cast<int32_t>(Le32(bytes, body + 4));
            wav.bits = Le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            wav.dataSize = size;
            // The size field may claim more than the file holds, so only bytes present are read.
            // The loop condition guarantees body <= bytes.size(), so the subtraction can't wrap.
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            if (wav.bits == 16) {
                wav.samples.resize(available / 2);
                for (size_t i = 0; i < wav.samples.size(); ++i)
                    wav.samples[i] = static_cast<int16_t>(Le16(bytes, body + 2 * i));
            }
            // A file counts as valid only if its format chunk came before the data; parsing ends
            // here, and later chunks are ignored.
            wav.valid = haveFormat;
            return wav;
        }
        // RIFF chunks are padded to an even length: a body of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    return wav;
}

bool WaitForEndOfStream(int32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The end is tested before the deadline, so a stream that has already ended gives true even
    // with a timeout of 0.
    while (!MPEG_GetEndOfStream()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool MountPrivateTmpfs(const std::string &folder, const char *size) {
    // The order matters: the mounts are made private before the tmpfs is added, as a shared mount
    // would pass it on to the parent's namespace.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

bool ConvertToWav(const std::string &input, const std::string &wav, int32_t *code, int32_t timeoutMs) {
    int32_t first = 0;
    auto note = [&first] {
        const int32_t c = MPEG_LastError();
        // Later codes don't replace the first, which lies closest to the cause.
        if (first == 0) first = c;
    };
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    note();
    MPEG_Open();
    note();
    const bool playing = MPEG_Play() == 0;
    note();
    // When play fails there is nothing to wait for, so this is true as well; callers learn of the
    // failure from `code`.
    const bool ended = !playing || WaitForEndOfStream(timeoutMs);
    note();
    if (MPEG_GetPlayState() >= Q2_STATE_PLAYING) MPEG_Stop();
    note();
    MPEG_Close();
    note();
    if (code != nullptr) *code = first;
    return ended;
}

int32_t PeakOf(const std::vector<int16_t> &samples, size_t begin, size_t end) {
    int32_t peak = 0;
    // An `end` past the last sample is clipped, and an empty range gives 0. The peak is 32 bits
    // wide because -32768 has the absolute value 32768, too large for int16_t.
    for (size_t i = begin; i < end && i < samples.size(); ++i)
        peak = std::max<int32_t>(peak, std::abs(static_cast<int32_t>(samples[i])));
    return peak;
}

} // namespace q2test
