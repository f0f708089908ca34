// SPDX-License-Identifier: MIT
// The user's files around a conversion: whatever has the WAV name (a file, a symbolic link, a
// hard link) stays exactly as it was until a whole WAV file takes its place, and for good when
// the conversion fails (a full file system, a failure after a rate change); a link is replaced,
// the file it leads to never changed; the input is never the output; and a stream that changes
// its rate all the time makes a bounded set of files, the same set on every run. Each case
// looks at the whole folder afterwards: no temporary file is left.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "file_size_limit.h"
#include "quiver2.h"

namespace {

using namespace q2test;

constexpr int32_t kFrames = 400; // about 10 s of audio, 1.8 MB of WAV
constexpr int64_t kFrameSamples = 1152;

// What has the WAV name before the conversion.
enum class Earlier { Nothing, File, SymbolicLink, HardLink };
constexpr Earlier kEveryEarlier[] = {Earlier::Nothing, Earlier::File, Earlier::SymbolicLink,
                                     Earlier::HardLink};

const char *NameOf(Earlier kind) {
    switch (kind) {
    case Earlier::Nothing:
        return "nothing";
    case Earlier::File:
        return "a file";
    case Earlier::SymbolicLink:
        return "a symbolic link";
    case Earlier::HardLink:
        return "a hard link";
    }
    return "?";
}

// A name as the file system has it: what kind of entry, where a link leads, the bytes.
struct FileState {
    bool exists = false;
    bool folder = false;
    std::string linkTarget; // empty unless a symbolic link
    std::vector<uint8_t> bytes;
    bool operator==(const FileState &) const = default;
};

FileState StateOf(const std::string &path) {
    FileState state;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return state;
    state.exists = true;
    state.folder = S_ISDIR(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        state.linkTarget.assign(target, static_cast<size_t>(length > 0 ? length : 0));
    }
    if (!state.folder) state.bytes = ReadBytes(path);
    return state;
}

std::vector<uint8_t> Text(const std::string &text) {
    return {text.begin(), text.end()};
}

// A WAV file whose sizes match its length.
void ExpectWhole(const std::string &path, int32_t rate) {
    SCOPED_TRACE(path);
    const WavFile wav = ReadWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, rate);
    EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
    EXPECT_EQ(wav.dataSize, wav.fileSize - 46);
    EXPECT_GT(wav.Frames(), 0);
}

// Opens `input` and plays it into `wav`: MPEG_Play refuses with code 2, the stream stays
// stopped, and it is closed again.
void ExpectPlayRefusedWithCode2(const std::string &input, const std::string &wav) {
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
    ASSERT_EQ(MPEG_Open(), 0);
    MPEG_LastError();
    EXPECT_EQ(MPEG_Play(), -1);
    EXPECT_EQ(MPEG_LastError(), Q2_ERR_MEMORY);
    EXPECT_EQ(MPEG_GetPlayState(), Q2_STATE_STOPPED);
    EXPECT_EQ(MPEG_Close(), 0);
}

class WavSafety : public testing::Test {
protected:
    void SetUp() override {
        MPEG_Deinit();
        ASSERT_TRUE(MPEG_Init());
        for (const char *name : {"in", "out", "elsewhere"})
            ASSERT_EQ(mkdir(folder_.File(name).c_str(), 0700), 0);
        input_ = folder_.File("in/song.mp3");
        WriteBytes(input_, SilentFrames(kLayer3JointStereo128k, kFrames));
    }
    void TearDown() override { MPEG_Deinit(); }

    // Puts `kind` at `wav`. A link leads to (or shares its file with) a file of the user's in
    // another folder, made afresh for each name.
    void PutEarlier(Earlier kind, const std::string &wav) {
        mine_ = folder_.File("elsewhere/mine-" + std::to_string(++earlierCount_) + ".wav");
        WriteBytes(mine_, Text("the user's own file"));
        if (kind == Earlier::File) WriteBytes(wav, Text("an earlier conversion"));
        if (kind == Earlier::SymbolicLink) {
            ASSERT_EQ(symlink(mine_.c_str(), wav.c_str()), 0);
        }
        if (kind == Earlier::HardLink) {
            ASSERT_EQ(link(mine_.c_str(), wav.c_str()), 0);
        }
        mineBefore_ = StateOf(mine_);
    }

    void ExpectTheUsersOwnFileUntouched() {
        EXPECT_TRUE(StateOf(mine_) == mineBefore_) << "the file a link leads to was changed";
    }

    std::string Out(const std::string &name) const { return folder_.File("out/" + name); }
    std::vector<std::string> OutNames() const { return FolderNames(folder_.File("out")); }

    TempFolder folder_;
    std::string input_;

private:
    int earlierCount_ = 0;
    std::string mine_;
    FileState mineBefore_;
};

TEST_F(WavSafety, AFinishedConversionReplacesTheNameAndNeverWritesThroughALink) {
    for (const Earlier kind : kEveryEarlier) {
        SCOPED_TRACE(NameOf(kind));
        const std::string wav = Out("song.wav");
        PutEarlier(kind, wav);
        int32_t code = -1;
        ASSERT_TRUE(ConvertToWav(input_, wav, &code));
        EXPECT_EQ(code, 0);
        const FileState after = StateOf(wav);
        EXPECT_TRUE(after.linkTarget.empty()) << "the link is still there";
        EXPECT_EQ(ReadWav(wav).Frames(), kFrames * kFrameSamples);
        ExpectTheUsersOwnFileUntouched();
        EXPECT_EQ(OutNames(), std::vector<std::string>{"song.wav"});
        ASSERT_EQ(unlink(wav.c_str()), 0);
    }
}

// A file size limit stands for a full disk: inside the header, at the writer's first buffer,
// and some way into the audio.
TEST_F(WavSafety, AFullFileSystemLeavesWhatHadTheNameAsItWas) {
    for (const Earlier kind : kEveryEarlier) {
        for (const rlim_t limit : {rlim_t(20), rlim_t(64 * 1024), rlim_t(300 * 1000)}) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ", file size limit " + std::to_string(limit));
            const std::string wav = Out("song.wav");
            PutEarlier(kind, wav);
            const FileState before = StateOf(wav);
            const std::vector<std::string> namesBefore = OutNames();
            int32_t code = 0;
            {
                FileSizeLimit full(limit);
                ASSERT_TRUE(full.Ok());
                ASSERT_TRUE(ConvertToWav(input_, wav, &code)) << "the conversion did not end";
            }
            // The header cannot even be written (2, as MPEG_Play reports it), or the audio (1).
            EXPECT_TRUE(code == Q2_ERR_OUTPUT || code == Q2_ERR_MEMORY) << "code " << code;
            EXPECT_TRUE(StateOf(wav) == before) << "what had the name was changed";
            ExpectTheUsersOwnFileUntouched();
            EXPECT_EQ(OutNames(), namesBefore) << "a temporary file was left";
            unlink(wav.c_str());
        }
    }
}

// A real full file system: a small tmpfs mounted in a mount namespace of a child process of its
// own (so that nothing outlives the test), when this system lets the test mount one.
TEST_F(WavSafety, AFullTmpfsLeavesTheEarlierFileAsItWas) {
    const std::string small = Out("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!MountPrivateTmpfs(small, "512k")) _exit(77);
        const std::string wav = small + "/song.wav";
        const std::vector<uint8_t> earlier(100 * 1000, 'e');
        WriteBytes(wav, earlier);
        int32_t code = 0;
        if (!ConvertToWav(input_, wav, &code)) _exit(10);
        if (code != Q2_ERR_OUTPUT) _exit(11);
        if (ReadBytes(wav) != earlier) _exit(12);
        if (FolderNames(small) != std::vector<std::string>{"song.wav"}) _exit(13);
        // With room again (the earlier file gone), the same conversion is whole.
        unlink(wav.c_str());
        const std::vector<uint8_t> shorter = SilentFrames(kLayer3JointStereo128k, 20);
        WriteBytes(folder_.File("in/short.mp3"), shorter);
        if (!ConvertToWav(folder_.File("in/short.mp3"), wav, &code) || code != 0) _exit(14);
        if (ReadWav(wav).Frames() != 20 * kFrameSamples) _exit(15);
        MPEG_Deinit();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child process ended abnormally";
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 the conversion hung, 11 wrong code, 12 the earlier file "
                                         "changed, 13 a file left, 14 and 15 the conversion after it";
}

// A stream of `first` frames at 44.1 kHz, then `second` frames at 48 kHz.
std::vector<uint8_t> RateChangeStream(int32_t first, int32_t second) {
    std::vector<uint8_t> bytes = SilentFrames(kLayer3JointStereo128k, first);
    const std::vector<uint8_t> tail = SilentFrames(kLayer3Stereo128k48k, second);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// A node of the kind `kind` at `path`, as the system has it; for a socket `keep` holds the
// bound descriptor (one made before is closed). False (with the reason in `why`) when this
// system does not let us make one.
enum class Node { Fifo, Device, Socket };
bool MakeNode(Node kind, const std::string &path, int *keep, std::string *why) {
    switch (kind) {
    case Node::Fifo:
        if (mkfifo(path.c_str(), 0600) == 0) return true;
        break;
    case Node::Device: // the same device as /dev/null
        if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
        break;
    case Node::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            *why = "the socket's path is too long";
            return false;
        }
        path.copy(address.sun_path, path.size());
        if (*keep >= 0) close(*keep); // the earlier socket's node is gone
        *keep = socket(AF_UNIX, SOCK_STREAM, 0);
        if (*keep >= 0 && bind(*keep, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return true;
        break;
    }
    }
    *why = std::string("cannot make the node: ") + strerror(errno);
    return false;
}

struct NodeState {
    bool exists = false;
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const NodeState &) const = default;
};

NodeState NodeOf(const std::string &path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {};
    return {true, info.st_mode, info.st_rdev, info.st_ino};
}

// A FIFO, a device or a socket at the WAV name, or a link to one, belongs to someone: MPEG_Play
// refuses the name with code 2 and leaves it as it is. At a numbered name the conversion ends
// with code 1 there, its first file whole; one that appears while the file is written keeps
// its name too.
TEST_F(WavSafety, AFifoDeviceOrSocketAtTheNameIsRefusedAndLeftAsItIs) {
    const struct {
        const char *name;
        Node kind;
    } nodes[] = {{"a FIFO", Node::Fifo}, {"a device", Node::Device}, {"a socket", Node::Socket}};
    const std::string joined = folder_.File("in/joined.mp3");
    WriteBytes(joined, RateChangeStream(10, 20));
    const std::string longInput = folder_.File("in/long.mp3");
    WriteBytes(longInput, SilentFrames(kLayer3JointStereo128k, 20000));
    for (const auto &node : nodes) {
        for (const bool throughALink : {false, true}) {
            SCOPED_TRACE(std::string(node.name) + (throughALink ? " behind a symbolic link" : ""));
            const std::string nodePath = folder_.File(throughALink ? "elsewhere/node" : "out/song.wav");
            const std::string wav = Out("song.wav");
            int socketFd = -1;
            std::string why;
            if (!MakeNode(node.kind, nodePath, &socketFd, &why)) {
                if (node.kind == Node::Device && errno == EPERM) continue; // not allowed without root
                FAIL() << why;
            }
            if (throughALink) {
                ASSERT_EQ(symlink(nodePath.c_str(), wav.c_str()), 0);
            }
            const NodeState before = NodeOf(nodePath), linkBefore = NodeOf(wav);
            ExpectPlayRefusedWithCode2(input_, wav);
            EXPECT_TRUE(NodeOf(nodePath) == before) << "the node was replaced";
            EXPECT_TRUE(NodeOf(wav) == linkBefore) << "the name was replaced";
            EXPECT_EQ(OutNames(), std::vector<std::string>{"song.wav"});
            unlink(wav.c_str());
            if (throughALink) unlink(nodePath.c_str());

            if (!throughALink) {
                // The second file's name is the node.
                const std::string second = Out("joined (2).wav");
                ASSERT_TRUE(MakeNode(node.kind, second, &socketFd, &why)) << why;
                const NodeState secondBefore = NodeOf(second);
                int32_t code = 0;
                ASSERT_TRUE(ConvertToWav(joined, Out("joined.wav"), &code));
                EXPECT_EQ(code, Q2_ERR_OUTPUT);
                ExpectWhole(Out("joined.wav"), 44100);
                EXPECT_TRUE(NodeOf(second) == secondBefore) << "the numbered name's node was replaced";
                EXPECT_EQ(OutNames(), (std::vector<std::string>{"joined (2).wav", "joined.wav"}));
                unlink(second.c_str());
                unlink(Out("joined.wav").c_str());

                // The node appears while the file is written: the stop leaves it as it is.
                MPEG_SetInputFilename(longInput.c_str());
                MPEG_SetWAVFilename(wav.c_str());
                ASSERT_EQ(MPEG_Open(), 0);
                ASSERT_EQ(MPEG_Play(), 0);
                MPEG_LastError();
                ASSERT_TRUE(MakeNode(node.kind, wav, &socketFd, &why)) << why;
                const NodeState appeared = NodeOf(wav);
                EXPECT_EQ(MPEG_Stop(), 0);
                EXPECT_EQ(MPEG_LastError(), Q2_ERR_OUTPUT);
                EXPECT_EQ(MPEG_Close(), 0);
                EXPECT_TRUE(NodeOf(wav) == appeared) << "the node that appeared was replaced";
                EXPECT_EQ(OutNames(), std::vector<std::string>{"song.wav"});
                unlink(wav.c_str());
            }
            if (socketFd >= 0) close(socketFd);
        }
    }
}

// A failure in the second file of a conversion: the first was finished at the change and is
// whole; the second's name keeps what it had.
TEST_F(WavSafety, AFailureAfterARateChangeKeepsTheFirstFileWholeAndLeavesTheNextName) {
    const std::string joined = folder_.File("in/joined.mp3");
    WriteBytes(joined, RateChangeStream(10, 200));
    const std::string wav = Out("joined.wav"), second = Out("joined (2).wav");
    struct FailureCase {
        const char *name;
        bool folderInTheWay; // else a file size limit that the first part stays within
    };
    for (const FailureCase c : {FailureCase{"the second file cannot be written", false},
                                FailureCase{"a folder has the second file's name", true}}) {
        SCOPED_TRACE(c.name);
        WriteBytes(wav, Text("an earlier conversion"));
        unlink(second.c_str());
        if (c.folderInTheWay)
            ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
        else
            WriteBytes(second, Text("an earlier second part"));
        const FileState secondBefore = StateOf(second);
        int32_t code = 0;
        {
            FileSizeLimit full(c.folderInTheWay ? RLIM_INFINITY : 100 * 1000);
            ASSERT_TRUE(ConvertToWav(joined, wav, &code)) << "the conversion did not end";
        }
        EXPECT_EQ(code, Q2_ERR_OUTPUT);
        ExpectWhole(wav, 44100);
        EXPECT_EQ(ReadWav(wav).Frames(), 10 * kFrameSamples);
        EXPECT_TRUE(StateOf(second) == secondBefore) << "the second name's file was changed";
        EXPECT_EQ(OutNames(), (std::vector<std::string>{"joined (2).wav", "joined.wav"}));
        if (c.folderInTheWay) rmdir(second.c_str());
    }
}

// The input as the WAV name, however it is reached: refused before anything is touched.
TEST_F(WavSafety, TheInputIsNeverTheOutput) {
    // An MP3 wrapped in a RIFF header, named .wav.
    std::vector<uint8_t> wrapped = Text("RIFF");
    const std::vector<uint8_t> frames = SilentFrames(kLayer3JointStereo128k, 20);
    const uint32_t dataBytes = static_cast<uint32_t>(frames.size());
    const uint32_t riffBytes = 4 + 8 + 16 + 8 + dataBytes;
    for (uint32_t word : {riffBytes}) // the sizes, little-endian
        for (int shift = 0; shift < 32; shift += 8)
            wrapped.push_back(static_cast<uint8_t>(word >> shift));
    for (uint8_t byte : Text("WAVEfmt "))
        wrapped.push_back(byte);
    const uint8_t format[20] = {16, 0, 0, 0, 0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0};
    wrapped.insert(wrapped.end(), format, format + sizeof format);
    for (uint8_t byte : Text("data"))
        wrapped.push_back(byte);
    for (int shift = 0; shift < 32; shift += 8)
        wrapped.push_back(static_cast<uint8_t>(dataBytes >> shift));
    wrapped.insert(wrapped.end(), frames.begin(), frames.end());
    const std::string input = folder_.File("in/song.wav");
    WriteBytes(input, wrapped);
    ASSERT_EQ(symlink(input.c_str(), Out("symbolic.wav").c_str()), 0);
    ASSERT_EQ(link(input.c_str(), Out("hard.wav").c_str()), 0);
    const std::vector<std::string> inBefore = FolderNames(folder_.File("in")), outBefore = OutNames();

    const std::string otherSpelling = folder_.File("out/../in/./song.wav");
    for (const std::string &wav : {input, otherSpelling, Out("symbolic.wav"), Out("hard.wav")}) {
        SCOPED_TRACE(wav);
        ExpectPlayRefusedWithCode2(input, wav);
        EXPECT_EQ(ReadBytes(input), wrapped) << "the input was changed";
        EXPECT_EQ(FolderNames(folder_.File("in")), inBefore);
        EXPECT_EQ(OutNames(), outBefore);
    }
    // It is the file that counts, not its name: another name converts.
    int32_t code = -1;
    ASSERT_TRUE(ConvertToWav(input, Out("other.wav"), &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWav(Out("other.wav")).Frames(), 20 * kFrameSamples);
}

// The input has the name that the file after a rate change would take ("x (2).wav" beside
// "x.wav"): the conversion ends there, and the input stays.
TEST_F(WavSafety, ANumberedNameThatIsTheInputIsNotReplaced) {
    const std::string input = Out("joined (2).wav");
    const std::vector<uint8_t> stream = RateChangeStream(10, 20);
    WriteBytes(input, stream);
    const std::string wav = Out("joined.wav");
    int32_t code = 0;
    ASSERT_TRUE(ConvertToWav(input, wav, &code));
    EXPECT_EQ(code, Q2_ERR_OUTPUT);
    EXPECT_EQ(ReadBytes(input), stream) << "the input was replaced";
    ExpectWhole(wav, 44100);
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"joined (2).wav", "joined.wav"}));
}

// A stream made to change its rate every two frames: at most 16 files, then an output
// failure; every file is whole, and a second run gives the same files again.
TEST_F(WavSafety, AStreamThatChangesRateEveryTwoFramesMakesAtMostSixteenFiles) {
    std::vector<uint8_t> stream;
    for (int pair = 0; pair < 30; ++pair) {
        const std::vector<uint8_t> frames =
            SilentFrames(pair % 2 == 0 ? kLayer3JointStereo128k : kLayer3Stereo128k48k, 2);
        stream.insert(stream.end(), frames.begin(), frames.end());
    }
    const std::string input = folder_.File("in/changing.mp3");
    WriteBytes(input, stream);
    std::vector<std::string> expected{"changing.wav"};
    for (int k = 2; k <= 16; ++k)
        expected.push_back("changing (" + std::to_string(k) + ").wav");
    std::sort(expected.begin(), expected.end());

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int32_t code = 0;
        ASSERT_TRUE(ConvertToWav(input, Out("changing.wav"), &code, 20000)) << "the conversion did not end";
        EXPECT_EQ(code, Q2_ERR_OUTPUT);
        EXPECT_EQ(OutNames(), expected);
        for (int k = 1; k <= 16; ++k) {
            const std::string name = k == 1 ? "changing.wav" : "changing (" + std::to_string(k) + ").wav";
            ExpectWhole(Out(name), k % 2 == 1 ? 44100 : 48000);
        }
    }
}

// The moments a WAV file is finished besides the end of the stream: a stop, a close or the end
// of the engine while it converts. Each puts the file in place, whole, with what was converted.
TEST_F(WavSafety, AStopCloseOrDeinitWhileConvertingPutsTheFileInPlace) {
    const std::string longInput = folder_.File("in/long.mp3");
    WriteBytes(longInput, SilentFrames(kLayer3JointStereo128k, 20000)); // about 8 minutes
    const struct {
        const char *name;
        int32_t (*end)();
    } ends[] = {
        {"stop", [] { return MPEG_Stop(); }},
        {"close", [] { return MPEG_Close(); }},
        {"deinit", [] { return MPEG_Deinit() ? 0 : -1; }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        ASSERT_TRUE(MPEG_Init());
        const std::string wav = Out("long.wav");
        WriteBytes(wav, Text("an earlier conversion"));
        MPEG_SetInputFilename(longInput.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(Q2_OP_WAVE_FILE);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(end.end(), 0);
        ExpectWhole(wav, 44100);
        EXPECT_EQ(OutNames(), std::vector<std::string>{"long.wav"});
        MPEG_Deinit();
    }
}

} // namespace
