// SPDX-License-Identifier: MIT
// Exports called from several threads at once, against the header's one-thread rule, and from
// the played-block callback: the engine serialises them, so such misuse corrupts nothing (the
// sanitizer builds run these too), and nothing deadlocks.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quiver2.h"

namespace {

using namespace q2test;

// The callback polls as a caller would, and tries a stop, which it is refused.
std::atomic<int32_t> callbackCalls{0};
void PollFromCallback(const void *, const int32_t *, const int32_t *, const int32_t *, const int32_t *) {
    callbackCalls.fetch_add(1);
    MPEG_GetPosition();
    MPEG_GetPlayState();
    MPEG_GetAudioBufferLoad();
    MPEG_SetScaleFactor(30000);
    if (callbackCalls.load() % 5 == 0) MPEG_Stop();
}

// SDL keeps data for each thread that calls it, and a thread that SDL did not start hands it
// back itself before it ends (as a host that plays from threads of its own would); the leak
// checker of the sanitizer build sees it otherwise.
void ReleaseSdlThreadData() {
    void *sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sdl == nullptr) return; // never loaded: nothing to hand back
    if (auto cleanup = reinterpret_cast<void (*)()>(dlsym(sdl, "SDL_TLSCleanup"))) cleanup();
    dlclose(sdl);
}

class ExportThreads : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        input_ = folder_.File("in.mp3");
        wav_ = folder_.File("out.wav");
        std::vector<uint8_t> bytes = SilentFrames(kLayer3JointStereo128k, 200);
        const std::vector<uint8_t> more = SilentFrames(kLayer3Stereo128k48k, 40); // a rate change
        bytes.insert(bytes.end(), more.begin(), more.end());
        const std::vector<uint8_t> tag = Id3v1Tag("threads");
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        WriteBytes(input_, bytes);
    }

    // One caller's random calls; the results are not checked (other threads change the state
    // between any two calls), only that everything stays whole.
    void Hammer(uint32_t seed, int rounds) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 99);
        for (int round = 0; round < rounds; ++round) {
            const int choice = pick(random);
            if (choice < 6) {
                MPEG_SetInputFilename(input_.c_str());
                MPEG_SetWAVFilename(wav_.c_str());
                MPEG_SetOutputMode(choice % 3);
                MPEG_SetAudioBuffersize(choice % 2 == 0 ? 4096 : 2000);
                MPEG_SetCallback(0, 1, PollFromCallback);
            } else if (choice < 14) {
                MPEG_Open();
            } else if (choice < 24) {
                MPEG_Play();
            } else if (choice < 32) {
                MPEG_Pause();
            } else if (choice < 40) {
                MPEG_Resume();
            } else if (choice < 50) {
                MPEG_Seek(pick(random) * 60);
            } else if (choice < 56) {
                MPEG_Stop();
            } else if (choice < 60) {
                MPEG_Close();
            } else if (choice == 60) {
                MPEG_Deinit();
            } else if (choice == 61) {
                MPEG_Init();
            } else {
                MPEG_GetPosition();
                MPEG_GetLength();
                MPEG_GetFrequency();
                MPEG_GetID3Tag();
                MPEG_GetAudioBufferLoad();
                MPEG_GetSubbandFloats(choice % 18);
                MPEG_GetEndOfStream();
                MPEG_GetPlayState();
                MPEG_GetWAVFilename();
                MPEG_SetScaleFactor(20000 + choice);
                MPEG_LastError();
            }
            if (choice % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    std::string input_;
    std::string wav_;
};

TEST_F(ExportThreads, CallsFromSeveralThreadsAtOnceCorruptNothing) {
    MPEG_SetCallback(0, 1, PollFromCallback);
    std::vector<std::thread> callers;
    for (uint32_t caller = 0; caller < 4; ++caller)
        callers.emplace_back([this, caller] {
            Hammer(1000 + caller, 1500);
            ReleaseSdlThreadData();
        });
    for (std::thread &caller : callers)
        caller.join();

    // The engine still works as one caller expects.
    MPEG_Deinit();
    ASSERT_TRUE(MPEG_Init());
    int32_t code = -1;
    ASSERT_TRUE(ConvertToWav(input_, wav_, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWav(wav_).Frames(), 200 * 1152);
}

} // namespace
