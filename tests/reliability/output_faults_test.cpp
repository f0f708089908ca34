// SPDX-License-Identifier: MIT
// Failures injected into the output path: a WAV file on a full file system (a file size limit,
// which works as root and needs no mount), a WAV folder that cannot take the file, a sound
// device that cannot be opened. Each is reported, the playback thread ends, nothing hangs, and
// the engine stays usable: stop, close and a new conversion work.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine_test_support.h"
#include "file_size_limit.h"
#include "quiver2.h"

namespace {

using namespace q2test;

constexpr int32_t kFrames = 400; // about 10 s of audio

class OutputFaults : public testing::Test {
protected:
    void SetUp() override {
        MPEG_Deinit();
        ASSERT_TRUE(MPEG_Init());
        input_ = folder_.File("in.mp3");
        WriteBytes(input_, SilentFrames(kLayer3JointStereo128k, kFrames));
    }
    void TearDown() override { MPEG_Deinit(); }

    // After a failure: the stream closes, and the next conversion is whole.
    void ExpectANewConversionWorks() {
        if (MPEG_GetPlayState() >= Q2_STATE_PLAYING) {
            EXPECT_EQ(MPEG_Stop(), 0);
        }
        if (MPEG_GetPlayState() == Q2_STATE_STOPPED) {
            EXPECT_EQ(MPEG_Close(), 0);
        }
        MPEG_LastError();
        EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_INITIALISED);
        const std::string wav = folder_.File("after.wav");
        int32_t code = -1;
        ASSERT_TRUE(ConvertToWav(input_, wav, &code, 30000)) << "the conversion after the failure hung";
        EXPECT_EQ(code, 0);
        const WavFile out = ReadWav(wav);
        ASSERT_TRUE(out.valid);
        EXPECT_EQ(out.Frames(), int64_t(kFrames) * 1152);
    }

    TempFolder folder_;
    std::string input_;
};

TEST_F(OutputFaults, AFullFileSystemEndsTheThreadWithCode1AndTheEngineStaysUsable) {
    // Limits inside the header, at a block boundary and some way into the audio.
    for (const rlim_t limit : {rlim_t(20), rlim_t(4096), rlim_t(300 * 1000)}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const std::string wav = folder_.File("full.wav");
        MPEG_SetInputFilename(input_.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
        ASSERT_EQ(MPEG_Open(), 0);
        MPEG_LastError();
        int32_t code = 0;
        bool ended = false;
        {
            FileSizeLimit full(limit);
            ASSERT_TRUE(full.Ok());
            if (MPEG_Play() != 0) {
                code = MPEG_LastError(); // the file could not even be started
                ended = true;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ended && std::chrono::steady_clock::now() < deadline) {
                ended = MPEG_GetEndOfStream();
                const int32_t now = MPEG_LastError();
                if (code == 0) code = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (code == 0) code = MPEG_LastError();
        }
        ASSERT_TRUE(ended) << "the playback thread did not end after the output failed";
        EXPECT_TRUE(code == Q2_ERR_OUTPUT || code == Q2_ERR_MEMORY) << "code " << code;
        ExpectANewConversionWorks();
    }
}

TEST_F(OutputFaults, AWavFolderThatCannotTakeTheFileIsReportedAndTheEngineStaysUsable) {
    const std::string notAFolder = folder_.File("plain-file");
    WriteBytes(notAFolder, {1, 2, 3});
    const std::string gone = folder_.File("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    for (const std::string &wav : {notAFolder + "/out.wav", gone + "/out.wav", folder_.Path()}) {
        SCOPED_TRACE(wav);
        MPEG_SetInputFilename(input_.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
        ASSERT_EQ(MPEG_Open(), 0);
        MPEG_LastError();
        EXPECT_EQ(MPEG_Play(), -1);
        EXPECT_NE(MPEG_LastError(), 0);
        EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
        ExpectANewConversionWorks();
    }
}

TEST_F(OutputFaults, AFolderMadeReadOnlyRefusesTheFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string locked = folder_.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    const std::string wav = locked + "/out.wav";
    MPEG_SetInputFilename(input_.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    EXPECT_EQ(MPEG_Play(), -1);
    EXPECT_NE(MPEG_LastError(), 0);
    ExpectANewConversionWorks();
    chmod(locked.c_str(), 0700);
}

TEST_F(OutputFaults, ASoundDeviceThatCannotBeOpenedIsReportedAndTheEngineStaysUsable) {
    MPEG_SetInputFilename(input_.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
    MPEG_SetAudioDevice(99); // no such device
    ASSERT_EQ(MPEG_Open(), 0);
    MPEG_LastError();
    EXPECT_EQ(MPEG_Play(), -1);
    const int32_t code = MPEG_LastError();
    EXPECT_TRUE(code == Q2_ERR_OUTPUT || code == Q2_ERR_MEMORY) << "code " << code;
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
    MPEG_SetAudioDevice(0);
    ExpectANewConversionWorks();
}

// Without any audio driver at all (SDL's driver choice is made when audio starts, so this runs
// in a child process of its own).
TEST(OutputFaultsWithoutAudio, NoSoundDriverIsReportedAndConversionsStillWork) {
    TempFolder folder;
    const std::string input = folder.File("in.mp3");
    WriteBytes(input, SilentFrames(kLayer3JointStereo128k, 20));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        int status = 0;
        if (!MPEG_Init()) _exit(10);
        MPEG_SetInputFilename(input.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_MAPPER);
        if (MPEG_Open() != 0) _exit(11);
        MPEG_LastError();
        if (MPEG_Play() != -1) status = 12;
        const int32_t code = MPEG_LastError();
        if (status == 0 && code != Q2_ERR_OUTPUT && code != Q2_ERR_MEMORY) status = 13;
        if (status == 0 && MPEG_Close() != 0) status = 14;
        int32_t convertCode = -1;
        const std::string wav = folder.File("out.wav");
        if (status == 0 && !ConvertToWav(input, wav, &convertCode, 20000)) status = 15;
        if (status == 0 && (convertCode != 0 || ReadWav(wav).Frames() != 20 * 1152)) status = 16;
        MPEG_Deinit();
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child process ended abnormally";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 init, 11 open, 12 play did not fail, 13 wrong code, "
                                         "14 close, 15 conversion hung, 16 conversion incomplete";
}

} // namespace
