// SPDX-License-Identifier: MIT
// Shared pieces of the output tests: a temporary folder, PCM patterns, file reading, a
// context as the engine would hand it to the sink, and a recorder for the played-block
// callback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/engine_context.h"

namespace q2::test {

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "q2-output-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    bool Valid() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string &path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Bytes that are never 0, so that silence (0 for 16-bit PCM) can be told from them; each
// seed gives another sequence.
inline std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(1 + (state >> 16) % 255);
    }
    return bytes;
}

inline uint32_t Le32(const std::vector<uint8_t> &bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

inline uint32_t Le16(const std::vector<uint8_t> &bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

inline std::string Tag(const std::vector<uint8_t> &bytes, size_t at) {
    return std::string(reinterpret_cast<const char *>(bytes.data() + at), 4);
}

// Small, real-time friendly defaults: 4096-byte blocks (about 23 ms of 44.1 kHz stereo).
inline void SetOutput(EngineContext &context, int32_t mode, int32_t bufferSize = 4096, int32_t count = 12) {
    context.OutputMode = mode;
    context.AudioBufferSize = bufferSize;
    context.AudioBufferCount = count;
}

// Bytes of `milliseconds` of 16-bit stereo 44.1 kHz, a whole number of frames.
inline int32_t StereoBytesFor(int32_t milliseconds) {
    return 44100 * milliseconds / 1000 * 4;
}

// Records what the played-block callback is given (a plain function, so the record is
// process-wide).
struct PlayedBlock {
    std::vector<uint8_t> Bytes;
    int32_t Bits, Channels, Rate, BufferSize;
    std::thread::id Thread;
};

class CallbackRecorder {
public:
    static CallbackRecorder &Instance() {
        static CallbackRecorder recorder;
        return recorder;
    }
    static void Callback(const void *block, const int32_t *bits, const int32_t *channels, const int32_t *rate,
                         const int32_t *bufferSize) {
        PlayedBlock played;
        const auto *bytes = static_cast<const uint8_t *>(block);
        played.Bytes.assign(bytes, bytes + *bufferSize);
        played.Bits = *bits;
        played.Channels = *channels;
        played.Rate = *rate;
        played.BufferSize = *bufferSize;
        played.Thread = std::this_thread::get_id();
        Instance().Add(std::move(played));
    }
    void Add(PlayedBlock played) {
        std::lock_guard<std::mutex> guard(lock_);
        blocks_.push_back(std::move(played));
    }
    std::vector<PlayedBlock> Take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::move(blocks_);
    }

private:
    std::mutex lock_;
    std::vector<PlayedBlock> blocks_;
};

// Each test starts with no recorded error and no stop request.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        LastError.store(0);
        StopRequest.store(0);
        CallbackRecorder::Instance().Take();
    }
    void TearDown() override { StopRequest.store(0); }
};

} // namespace q2::test
