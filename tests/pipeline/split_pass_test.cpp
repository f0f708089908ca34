// SPDX-License-Identifier: MIT
// A long track's passes taken in pieces, a process each: the loudness is the whole file's,
// the written file the whole road's (the engine's samples at 0 dB, the dither aside otherwise);
// a child killed mid-way leaves nothing of its work and the whole road takes over, a child
// outlives no parent, and a full file system fails with nothing left behind.
#include "loudness_test_support.h"
#include "pipeline/measuring.h"
#include "pipeline/split_pass.h"
#include "pipeline/track_writer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace loudness_test;

// Small enough that the files made here count as long.
constexpr size_t kTestBound = 64 * 1024;

std::vector<char> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The children of this process, as the system lists them.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid)
            children.push_back(pid);
    }
    return children;
}

bool Gone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A zombie has ended too (a container's first process may not reap it).
    return text.empty() || text.find(") Z ") != std::string::npos;
}

// Whether `pid` has `file` open.
bool Decoding(pid_t pid, const std::string &file) {
    std::error_code error;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == file) return true;
    return false;
}

class SplitPass : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"sox", "lame"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_FALSE(dir.path().empty());
    }
    std::string MakeMp3(const std::string &name, int rate, int channels, double seconds, const char *lame) {
        const std::string wav = dir.File(name + ".source.wav"), mp3 = dir.File(name + ".mp3");
        EXPECT_TRUE(Shell("sox -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                          " -b 16 '" + wav + "' synth " + std::to_string(seconds) + " pinknoise synth " +
                          std::to_string(seconds) + " sine mix 200-3000 tremolo 0.7 40 vol 0.5 2>/dev/null"));
        EXPECT_TRUE(Shell(std::string("lame --quiet ") + lame + " '" + wav + "' '" + mp3 + "'"));
        fs::remove(wav);
        return mp3;
    }
    TempDir dir;
};

struct Stream {
    const char *name;
    int rate, channels;
    const char *lame;
};
// MPEG-1, 2 and 2.5; stereo and mono; the rate whose 100 ms are not a whole number of frames
// of libebur128's window (11025 Hz); VBR.
const Stream kStreams[] = {
    {"cd", 44100, 2, "-b 128"},        {"dat-vbr", 48000, 2, "-V 2"},   {"mpeg2-mono", 22050, 1, "-b 48"},
    {"mpeg25-11k", 11025, 2, "-b 32"}, {"mpeg25-8k", 8000, 1, "-b 16"},
};

TEST_F(SplitPass, ThePiecesMeasureTheWholeFilesLoudnessAndPeak) {
    for (const Stream &stream : kStreams) {
        SCOPED_TRACE(stream.name);
        const std::string mp3 = MakeMp3(stream.name, stream.rate, stream.channels, 12.0, stream.lame);
        const pipeline::Measurement whole = pipeline::MeasureFile(mp3, pipeline::Meter::Analyser);
        ASSERT_TRUE(whole.ok) << whole.error;
        for (const int count : {2, 3}) {
            SCOPED_TRACE(std::to_string(count) + " pieces");
            const std::optional<pipeline::Measurement> pieces =
                pipeline::MeasureInPieces(mp3, count, nullptr, kTestBound);
            ASSERT_TRUE(pieces.has_value()) << "not split";
            ASSERT_TRUE(pieces->ok) << pieces->error;
            EXPECT_NEAR(pieces->track.loudnessLufs, whole.track.loudnessLufs, 1e-6);
            EXPECT_EQ(pieces->track.samplePeak, whole.track.samplePeak);
            EXPECT_EQ(pieces->track.frames, whole.track.frames);
            EXPECT_EQ(pieces->cdFrames.Frames(), whole.cdFrames.Frames());
        }
    }
}

TEST_F(SplitPass, ThePiecesWriteTheWholeRoadsSamplesTheDitherAside) {
    struct Case {
        const Stream &stream;
        double gainDb;
        bool cd; // CD audio (a 44.1 kHz stream's own rate) rather than the engine's WAV file
        int pieces;
    };
    const Case cases[] = {
        {kStreams[0], 0.0, false, 2},  {kStreams[0], -6.0, false, 2}, {kStreams[2], 0.0, false, 3},
        {kStreams[2], -6.0, false, 3}, {kStreams[0], 0.0, true, 3},   {kStreams[0], -6.0, true, 2},
    };
    const auto request = [](double gainDb, bool cd, const std::string &path, int pieces = 1) {
        pipeline::WriteRequest request;
        request.gainDb = gainDb;
        request.threads = pieces;
        if (cd)
            request.cdTarget = path;
        else
            request.partName = [path](int part) { return part == 0 ? path : std::string(); };
        return request;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stream.name) + " at " + std::to_string(c.gainDb) + " dB" +
                     (c.cd ? ", CD, " : ", ") + std::to_string(c.pieces) + " pieces");
        const std::string mp3 = dir.File(std::string(c.stream.name) + ".mp3");
        if (!fs::exists(mp3)) MakeMp3(c.stream.name, c.stream.rate, c.stream.channels, 12.0, c.stream.lame);
        const std::string whole = dir.File("whole.wav"), split = dir.File("split.wav");
        ASSERT_TRUE(pipeline::WriteTrack(mp3, nullptr, request(c.gainDb, c.cd, whole)).ok);
        const std::optional<pipeline::WriteResult> written =
            pipeline::WriteInPieces(mp3, request(c.gainDb, c.cd, split, c.pieces), nullptr, kTestBound);
        ASSERT_TRUE(written.has_value()) << "not split";
        ASSERT_TRUE(written->ok) << written->error;
        const std::vector<char> a = Bytes(whole), b = Bytes(split);
        ASSERT_EQ(a.size(), b.size());
        const size_t header = c.cd ? 44 : 46;
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + header, b.begin())) << "the header differs";
        ASSERT_EQ(written->files.size(), 1u);
        EXPECT_EQ(written->files[0].frames, (a.size() - header) / 4);
        if (c.cd) {
            EXPECT_EQ(written->cdFrames, (a.size() - header) / 4);
        }
        if (c.gainDb == 0.0) {
            EXPECT_TRUE(a == b) << "not the engine's samples";
            continue;
        }
        // The first piece is dithered as the whole road dithers it; the others by generators of
        // their own, each sample within the dither's two steps.
        const std::vector<int16_t> x = ReadWav16(whole), y = ReadWav16(split);
        ASSERT_EQ(x.size(), y.size());
        size_t firstDifference = x.size(), far = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i] != y[i] && firstDifference == x.size()) firstDifference = i;
            if (std::abs(x[i] - y[i]) > 2) ++far;
        }
        EXPECT_EQ(far, 0u);
        EXPECT_GE(firstDifference, x.size() / c.pieces - 4 * c.stream.rate / 5);
        EXPECT_LT(firstDifference, x.size()) << "the other pieces are dithered as the first";
    }
}

// A child killed while it works: its pass is not taken (the caller's whole road runs instead)
// and the temporary file it wrote into is gone. A child that ended before it could be killed
// is tried again.
TEST_F(SplitPass, AKilledChildLeavesNothingAndTheWholeRoadTakesOver) {
    const std::string mp3 = MakeMp3("song", 44100, 2, 12.0, "-b 128");
    fs::create_directory(dir.File("out"));
    const std::string target = dir.File("out/split.wav");
    bool killed = false;
    const pipeline::Progress killChild = [&killed](int32_t, int32_t) {
        for (const pid_t child : Children())
            if (!Gone(child) && ::kill(child, SIGKILL) == 0) killed = true;
        return true;
    };
    pipeline::WriteRequest request;
    request.threads = 2;
    request.partName = [target](int part) { return part == 0 ? target : std::string(); };
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "measuring");
        killed = false;
        for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
            const bool taken = writing
                                   ? pipeline::WriteInPieces(mp3, request, killChild, kTestBound).has_value()
                                   : pipeline::MeasureInPieces(mp3, 2, killChild, kTestBound).has_value();
            if (killed) {
                EXPECT_FALSE(taken) << "a killed child's pass was taken";
            } else {
                fs::remove(target);
            }
        }
        EXPECT_TRUE(killed) << "no child caught at work";
        EXPECT_TRUE(Names(dir.File("out")).empty()) << "a temporary file stays behind";
        EXPECT_TRUE(Children().empty());
    }
}

// The parent killed while its child works: the child goes too. The child is held stopped once
// it decodes (it has asked to die with its parent by then), so that it cannot end its piece on
// its own first; a child that ends before it is caught so is tried again.
pid_t StopTheChildAndDie(const std::string &mp3) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t parent = ::fork();
    if (parent < 0) return -1;
    if (parent == 0) {
        ::close(ends[0]);
        const pipeline::Progress dieMidway = [&ends, &mp3](int32_t, int32_t) {
            for (const pid_t child : Children()) {
                while (!Decoding(child, mp3))
                    if (Gone(child)) ::_exit(2);
                if (::kill(child, SIGSTOP) != 0 || ::write(ends[1], &child, sizeof child) != sizeof child)
                    ::_exit(2);
            }
            ::raise(SIGKILL);
            return true;
        };
        pipeline::MeasureInPieces(mp3, 2, dieMidway, kTestBound);
        ::_exit(3);
    }
    ::close(ends[1]);
    pid_t child = 0;
    const bool told = ::read(ends[0], &child, sizeof child) == sizeof child;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(parent, &status, 0);
    return told && WIFSIGNALED(status) ? child : 0;
}

TEST_F(SplitPass, TheChildDiesWithItsParent) {
    const std::string mp3 = MakeMp3("song", 44100, 2, 30.0, "-b 128");
    pid_t child = 0;
    for (int attempt = 0; attempt < 5 && child == 0; ++attempt)
        child = StopTheChildAndDie(mp3);
    ASSERT_GT(child, 0) << "no child caught at work";
    // The system's kill of the orphan takes a moment; one not killed stays stopped.
    for (int wait = 0; wait < 500 && !Gone(child); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Gone(child)) << "the child outlived its parent";
    if (!Gone(child)) ::kill(child, SIGKILL);
}

// The file system full (a tmpfs of its own, in a child's mount namespace): the conversion fails
// with the writer's reason and the folder is left empty.
TEST_F(SplitPass, AFullFileSystemFailsCleanly) {
    const std::string mp3 = MakeMp3("song", 44100, 2, 12.0, "-b 128");
    const std::string small = dir.File("small");
    fs::create_directory(small);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(77);
        for (const bool cd : {false, true}) {
            for (const double gainDb : {0.0, -3.0}) {
                pipeline::WriteRequest request;
                request.gainDb = gainDb;
                request.threads = 2;
                const std::string target = small + "/song.wav";
                if (cd)
                    request.cdTarget = target;
                else
                    request.partName = [target](int part) { return part == 0 ? target : std::string(); };
                const std::optional<pipeline::WriteResult> written =
                    pipeline::WriteInPieces(mp3, request, nullptr, kTestBound);
                if (!written || written->ok) ::_exit(10);
                if (written->error.rfind("cannot write " + target, 0) != 0) ::_exit(11);
                if (!Names(small).empty()) ::_exit(12);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 not failed, 11 another reason, 12 a file left";
}

} // namespace
